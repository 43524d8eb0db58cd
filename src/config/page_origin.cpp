/*
 * Chooses the address the window loads first: the development address when one is set, otherwise
 * the embedded index page.
 */
#include "config/page_origin.hpp"

#ifndef ORVANE_UI_DEV_URL
#define ORVANE_UI_DEV_URL ""
#endif

namespace orvane::config {

std::string_view ui_dev_url() { return ORVANE_UI_DEV_URL; }

std::string start_url() {
    if (!ui_dev_url().empty()) return std::string(ui_dev_url());
    return std::string(kAssetOrigin) + std::string(kIndexPath);
}

}  // namespace orvane::config
