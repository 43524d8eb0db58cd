// Natural Earth coastlines and country borders (1:110 million), turned into
// GeoJSON lines when the interface is built.
import outlines from "virtual:world-outlines";

export function worldOutlines(): { coastlines: GeoJSON.MultiLineString; borders: GeoJSON.MultiLineString } {
  return outlines;
}
