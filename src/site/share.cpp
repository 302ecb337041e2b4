#include "site/share.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "util/format.h"
#include "util/percent_encoding.h"

namespace mrv {
namespace {

const Json& member(const Json& object, const char* key) {
    static const Json absent;
    if (!object.is_object()) return absent;
    const auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

std::string text_member(const Json& object, const char* key) {
    const Json& value = member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::string one_decimal(const Json& value) {
    const double number = value.is_number() ? value.get<double>() : 0.0;
    return format_fixed(std::isfinite(number) ? number + 0.0 : 0.0, 1);
}

std::optional<std::string> measurement_id(const Json& saved) {
    const Json& id = member(saved, "measurement_id");
    if (id.is_string() && !id.get_ref<const std::string&>().empty()) return id.get<std::string>();
    if (!id.is_number() || id.get<double>() == 0.0) return std::nullopt;
    // A whole number sent as a float still names the page without a ".0".
    if (id.is_number_float() && std::trunc(id.get<double>()) == id.get<double>())
        return format_fixed(id.get<double>(), 0);
    return id.dump();
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

ResultFigures result_figures(const Json& result) {
    return {one_decimal(member(result, "dl")), one_decimal(member(result, "ul")),
            format_ms(member(result, "ping")), one_decimal(member(result, "jitter"))};
}

std::string result_url(const std::string& site, const Json& saved) {
    const auto id = measurement_id(saved);
    return id ? site + "/result/" + *id : site;
}

std::string share_text(const Json& result, const Json& saved, const std::string& url) {
    const ResultFigures f = result_figures(result);
    std::string text = "\U0001F680 Miravel\n\n";
    text += "\u2B07\uFE0F " + f.dl + " Мбит/с · \u2B06\uFE0F " + f.ul + " Мбит/с\n";
    text += "\U0001F4F6 PING " + f.ping + " мс · JITTER " + f.jitter + " мс\n";
    const std::string home =
        joined({text_member(saved, "provider"), text_member(saved, "city")}, " · ");
    if (!home.empty()) text += "\U0001F3E0 " + home + "\n";
    return text + "\nПроверить результат:\n" + url;
}

std::string share_address(Service service, const std::string& url, const std::string& text) {
    switch (service) {
        case Service::VK:
            return "https://vk.com/share.php?url=" + percent_encode(url) +
                   "&title=Miravel&comment=" + percent_encode(text);
        case Service::Telegram:
            return "https://t.me/share/url?url=" + percent_encode(url) +
                   "&text=" + percent_encode(text);
        case Service::Max:
            return "https://max.ru/:share?text=" + percent_encode(text);
    }
    return {};
}

std::string place_line(const Json& result, const Json& saved, const Json& geo) {
    std::string provider = text_member(saved, "provider");
    if (provider.empty()) provider = text_member(result, "server");
    std::string city = text_member(saved, "city");
    if (city.empty()) city = text_member(geo, "city");
    return joined({provider, city}, " · ");
}

std::string assessment_text(const Json& saved) {
    return text_member(member(saved, "assessment"), "text");
}

}  // namespace mrv
