#include "inspect/wkt_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "inspect/wkt_outer_identifier.hpp"

namespace orvane {
namespace {

struct EpsgCase {
    const char* what;
    std::string wkt;
    std::optional<std::uint32_t> epsg;
};

// A WKT 1 projected system whose datum and geographic system carry their own codes.
const std::string kUtm54sWkt1 =
    R"(PROJCS["WGS 84 / UTM zone 54S",GEOGCS["WGS 84",DATUM["WGS_1984",)"
    R"(SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],)"
    R"(AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],)"
    R"(AUTHORITY["EPSG","4326"]],PROJECTION["Transverse_Mercator"],)"
    R"(PARAMETER["central_meridian",141],UNIT["metre",1,AUTHORITY["EPSG","9001"]],)"
    R"(AUTHORITY["EPSG","32754"]])";

// WKT 2 as gdalinfo writes it for a system without an identifier of its own:
// the last identifier in the text is the metre's.
const std::string kUnidentifiedWkt2 =
    "PROJCRS[\"UTM Zone 18, Northern Hemisphere\",\n"
    "    BASEGEOGCRS[\"Unknown datum based upon the WGS 84 ellipsoid\",\n"
    "        DATUM[\"Not specified (based on WGS 84 spheroid)\",\n"
    "            ELLIPSOID[\"WGS 84\",6378137,298.257223563,\n"
    "                LENGTHUNIT[\"metre\",1]]],\n"
    "        ID[\"EPSG\",4326]],\n"
    "    CS[Cartesian,2],\n"
    "        AXIS[\"(E)\",east,\n"
    "            LENGTHUNIT[\"metre\",1,\n"
    "                ID[\"EPSG\",9001]]]]";

const std::string kNad27Wkt2 =
    "PROJCRS[\"NAD27 / UTM zone 11N\",\n"
    "    BASEGEOGCRS[\"NAD27\",DATUM[\"North American Datum 1927\"],ID[\"EPSG\",4267]],\n"
    "    CS[Cartesian,2],AXIS[\"easting\",east,LENGTHUNIT[\"metre\",1]],\n"
    "    USAGE[SCOPE[\"Engineering survey.\"],BBOX[26.93,-120,78.13,-114]],\n"
    "    ID[\"EPSG\",26711]]";

TEST(EpsgFromWkt, ReadsTheCodeOfTheOutermostSystem) {
    const EpsgCase cases[] = {
        {"WKT 1: the last authority wins over the datum's", kUtm54sWkt1, 32754},
        {"WKT 2 identifier form", kNad27Wkt2, 26711},
        {"WKT 2 identifier followed by a remark", R"(GEOGCRS["x",ID["EPSG",4326],REMARK["y"]])",
         4326},
        {"keywords in lower case", R"(geogcs["x",DATUM["d",authority["EPSG","6326"]],authority["EPSG","4326"]])",
         4326},
        {"outer code too large: the previous valid occurrence",
         R"(GEOGCS["x",DATUM["d",AUTHORITY["EPSG","6326"]],AUTHORITY["EPSG","99999999999"]])",
         6326},
        {"outer code exactly 2^32-1", R"(GEOGCS["x",AUTHORITY["EPSG","4294967295"]])",
         4294967295u},
        {"outer code 2^32", R"(GEOGCS["x",AUTHORITY["EPSG","4294967296"]])", std::nullopt},
        {"no outer identifier: the unit's code is not the system's", kUnidentifiedWkt2,
         std::nullopt},
        {"WKT 1 with the authority only on the datum",
         R"(GEOGCS["x",DATUM["d",AUTHORITY["EPSG","6326"]],UNIT["degree",0.01]])", std::nullopt},
        {"outer identifier of another authority",
         R"(PROJCS["x",GEOGCS["g",AUTHORITY["EPSG","4326"]],AUTHORITY["ESRI","102100"]])",
         std::nullopt},
        {"EPSG name quoted but not followed by a comma", R"(GEOGCS["x",AUTHORITY["EPSG"]])",
         std::nullopt},
        {"EPSG with no digits after it", R"(GEOGCS["x",AUTHORITY["EPSG",""]])", std::nullopt},
        {"the name in lower case is not an occurrence", R"(GEOGCS["x",AUTHORITY["epsg","4326"]])",
         std::nullopt},
        {"a quoted bracket inside a name", R"(GEOGCS["x ] [",AUTHORITY["EPSG","4326"]])", 4326},
        {"a doubled quote inside a name", R"(GEOGCS["a ""b"" c",AUTHORITY["EPSG","4326"]])",
         4326},
        {"parentheses as delimiters", R"(GEOGCS("x",AUTHORITY("EPSG","4326")))", 4326},
        {"truncated after a complete outer ID", R"(GEOGCRS["x",ID["EPSG",4326],REMA)", 4326},
        {"truncated after an AUTHORITY that may not be last",
         R"(GEOGCS["x",AUTHORITY["EPSG","4326"],)", std::nullopt},
        {"empty text", "", std::nullopt},
        {"shorter than seven bytes", R"(EPSG",)", std::nullopt},
        {"white space only", " \n\t ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(epsg_from_wkt(c.wkt), c.epsg) << c.what;
    }
}

TEST(WktOuterIdentifier, OnlyTheOutermostNodeCounts) {
    EXPECT_TRUE(wkt_outer_has_epsg_id(kUtm54sWkt1));
    EXPECT_TRUE(wkt_outer_has_epsg_id(kNad27Wkt2));
    EXPECT_FALSE(wkt_outer_has_epsg_id(kUnidentifiedWkt2));
    // In WKT 1 the authority is the last child; anywhere else it is not the system's.
    EXPECT_FALSE(wkt_outer_has_epsg_id(R"(GEOGCS["x",AUTHORITY["EPSG","4326"],UNIT["degree",1]])"));
    // A bare value named like a node is not one.
    EXPECT_FALSE(wkt_outer_has_epsg_id(R"(GEOGCS["x",ID])"));
    EXPECT_FALSE(wkt_outer_has_epsg_id(R"(GEOGCS["ID[\"EPSG\",4326]"])"));
}

TEST(CrsNameFromWkt, IsTheFirstQuotedText) {
    const struct {
        std::string wkt;
        std::string name;
    } cases[] = {
        {kUtm54sWkt1, "WGS 84 / UTM zone 54S"},
        {kUnidentifiedWkt2, "UTM Zone 18, Northern Hemisphere"},
        {R"(GEOGCS["",AUTHORITY["EPSG","4326"]])", ""},
        {R"(GEOGCS["a ""b"" c"])", "a "},  // not unescaped
        {R"(GEOGCS["unterminated)", ""},
        {"LOCAL_CS[]", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crs_name_from_wkt(c.wkt), c.name) << c.wkt;
    }
}

}  // namespace
}  // namespace orvane
