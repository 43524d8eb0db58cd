#include "vector/shapefile_parts.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ShapefileParts, CompanionsGivenWithTheirShpAreLeftOut) {
    struct Case {
        const char* label;
        std::vector<std::string> paths;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"every companion",
         {"/d/x.cpg", "/d/x.dbf", "/d/x.prj", "/d/x.qpj", "/d/x.sbn", "/d/x.sbx", "/d/x.shp", "/d/x.shp.xml", "/d/x.shx"},
         {"/d/x.shp"}},
        {"extensions in either case", {"/d/x.SHP", "/d/x.DBF", "/d/x.Shx", "/d/x.SHP.XML"}, {"/d/x.SHP"}},
        {"companions alone", {"/d/x.dbf", "/d/x.shx"}, {"/d/x.dbf", "/d/x.shx"}},
        {"two Shapefiles", {"a.dbf", "b.shp", "a.shp", "b.prj"}, {"b.shp", "a.shp"}},
        {"another stem, another folder, another case of the stem",
         {"/d/roads.shp", "/d/rivers.dbf", "/e/roads.dbf", "/d/Roads.shx", "/d/roads_old.prj"},
         {"/d/roads.shp", "/d/rivers.dbf", "/e/roads.dbf", "/d/Roads.shx", "/d/roads_old.prj"}},
        {"other inputs and files beside", {"/d/scan.tif", "/d/x.shp", "/d/x.dbf", "/d/notes.txt", "/d/x.xml"},
         {"/d/scan.tif", "/d/x.shp", "/d/notes.txt", "/d/x.xml"}},
        {"a name that is only an extension", {"/d/.shp", "/d/.dbf"}, {"/d/.shp", "/d/.dbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(without_shapefile_parts(c.paths), c.kept);
    }
}

TEST(ShapefileParts, APartNamesItsShp) {
    const auto dbf = shapefile_part("/d/ROADS.DBF");
    ASSERT_TRUE(dbf);
    EXPECT_EQ(dbf->stem, "/d/ROADS");
    EXPECT_EQ(dbf->shapefile, "ROADS.SHP");
    EXPECT_TRUE(dbf->only_shapefile);
    const auto xml = shapefile_part("/d/roads.shp.xml");
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->shapefile, "roads.shp");
    // A .prj sits beside rasters too.
    EXPECT_FALSE(shapefile_part("/d/scan.prj")->only_shapefile);
    EXPECT_FALSE(shapefile_part("/d/roads.shp"));
    EXPECT_FALSE(shapefile_part("/d/notes.xml"));
}

}  // namespace
}  // namespace orvane
