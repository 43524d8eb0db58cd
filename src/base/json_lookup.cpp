#include "base/json_lookup.hpp"

namespace orvane {

const nlohmann::json* json_at(const nlohmann::json& document,
                              std::initializer_list<std::string_view> keys) {
    const nlohmann::json* value = &document;
    for (std::string_view key : keys) {
        if (!value->is_object()) return nullptr;
        auto found = value->find(key);
        if (found == value->end()) return nullptr;
        value = &*found;
    }
    return value;
}

std::string json_string_at(const nlohmann::json& document,
                           std::initializer_list<std::string_view> keys) {
    const nlohmann::json* value = json_at(document, keys);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace orvane
