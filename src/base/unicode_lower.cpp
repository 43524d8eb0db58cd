#include "base/unicode_lower.hpp"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <climits>

#include "base/ascii_case.hpp"

namespace orvane {

namespace {

// The C.UTF-8 locale carries the Unicode character tables in every glibc
// installation; it is made once and kept for the life of the process.
locale_t unicode_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

// Switches the calling thread to a locale for the lifetime of the object.
class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale) : previous_(uselocale(locale)) {}
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
    ~ThreadLocale() { uselocale(previous_); }

private:
    locale_t previous_;
};

constexpr wchar_t kCapitalIWithDot = 0x130;

}  // namespace

std::string unicode_lower(std::string_view text) {
    locale_t locale = unicode_ctype();
    if (locale == locale_t{}) return ascii_lower(text);
    ThreadLocale in_unicode(locale);

    std::string lower;
    lower.reserve(text.size());
    mbstate_t in_state{};
    mbstate_t out_state{};
    char encoded[MB_LEN_MAX];
    auto put = [&](wchar_t c) {
        std::size_t n = wcrtomb(encoded, c, &out_state);
        if (n != static_cast<std::size_t>(-1)) lower.append(encoded, n);
    };
    std::size_t at = 0;
    while (at < text.size()) {
        wchar_t c = 0;
        std::size_t n = mbrtowc(&c, text.data() + at, text.size() - at, &in_state);
        if (n == 0) n = 1;  // an embedded NUL is one byte
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            return std::string(text);
        }
        if (c == kCapitalIWithDot) {
            put(L'i');
            put(0x307);
        } else {
            put(static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale)));
        }
        at += n;
    }
    return lower;
}

}  // namespace orvane
