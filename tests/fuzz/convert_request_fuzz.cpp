// The conversion request from outside: the command-line tool's request text
// and the page's invoke arguments, through the same decoders. A decoded
// request must survive being written out and read again; a refusal must be
// one of the decoder's messages.

#include <nlohmann/json.hpp>

#include "app/records.hpp"
#include "fuzz_check.hpp"

namespace {

using Json = nlohmann::ordered_json;

bool is_refusal(const std::string& message, std::string_view name, std::string_view command) {
    return message.starts_with(orvane::invalid_args(name, command)) &&
           message.find('\n') == std::string::npos;
}

template <typename T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json as_object(const orvane::ConvertRequest& r) {
    return Json{{"id", r.id},         {"inputPath", r.inputPath},
                {"kind", r.kind},     {"outputFormat", r.outputFormat},
                {"outputDir", r.outputDir}, {"reproject", r.reproject},
                {"minZoom", or_null(r.minZoom)}, {"maxZoom", or_null(r.maxZoom)},
                {"assignCrs", or_null(r.assignCrs)}};
}

void check_request(const Json& args) {
    const auto request = orvane::decode_convert_request(args);
    if (!request) {
        FUZZ_CHECK(is_refusal(request.error(), "req", "convert_file"));
        return;
    }
    const auto again = orvane::decode_convert_request(Json{{"req", as_object(*request)}});
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(as_object(*again) == as_object(*request));
    if (request->minZoom && request->maxZoom) FUZZ_CHECK(*request->minZoom <= *request->maxZoom);
    for (const auto& zoom : {request->minZoom, request->maxZoom}) {
        if (zoom) FUZZ_CHECK(*zoom >= 0 && *zoom <= orvane::kMaxRequestZoom);
    }
    if (request->assignCrs) FUZZ_CHECK(orvane::normalized_epsg(*request->assignCrs) == request->assignCrs);
    // What the request carries is text that was JSON, so it can be written out again.
    (void)as_object(*request).dump();
}

void check_string_arg(const Json& args, std::string_view command, std::string_view name) {
    const auto value = orvane::decode_string_arg(args, command, name);
    if (!value) FUZZ_CHECK(is_refusal(value.error(), name, command));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = orvane::fuzz::as_text(data, size);

    // The command-line tool: the whole text is the request.
    const auto args = orvane::request_args_from_text(text);
    if (!args) {
        FUZZ_CHECK(is_refusal(args.error(), "req", "convert_file"));
        return 0;
    }
    check_request(*args);

    // The page: the text is the invoke arguments of each command.
    const Json& page_args = (*args)["req"];
    check_request(page_args);
    check_string_arg(page_args, "inspect_path", "path");
    if (const auto crs = orvane::decode_crs_arg(page_args, "inspect_path", "assignCrs"); !crs) {
        FUZZ_CHECK(is_refusal(crs.error(), "assignCrs", "inspect_path"));
    } else if (*crs) {
        FUZZ_CHECK(crs->value().starts_with("EPSG:"));
    }
    check_string_arg(page_args, "cancel_file", "id");
    return 0;
}
