/*
 * Prepares what a finished test shows and shares. Figures are read from the record's JSON form, so
 * a stored result and a fresh ResultRecord take the same path through result_figures() and
 * share_text(). The text and page address then go into share_address() for the chosen service.
 */
#include "site/share.h"

#include <cmath>
#include <memory>
#include <vector>

#include "site/result_record_json.h"
#include "util/format.h"
#include "util/json_text.h"
#include "util/percent_encoding.h"

namespace mrv {
namespace {

// Anything but a finite number prints as "0.0". Adding 0.0 turns a negative zero into a plain one,
// which would otherwise print with a minus sign.
std::string one_decimal(const Json& value) {
    const double number = value.is_number() ? value.get<double>() : 0.0;
    return format_fixed(std::isfinite(number) ? number + 0.0 : 0.0, 1);
}

// Empty parts bring no separator: an empty provider with the city "Казань" gives just "Казань".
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
    return {one_decimal(json_member(result, "dl")), one_decimal(json_member(result, "ul")),
            format_ms(json_member(result, "ping")), one_decimal(json_member(result, "jitter"))};
}

ResultFigures result_figures(const ResultRecord& record) {
    return result_figures(to_json(record));
}

std::string result_url(const std::string& site, const SavedMeasurement& saved) {
    return saved.id ? site + "/result/" + *saved.id : site;
}

std::string share_text(const Json& result, const SavedMeasurement& saved, const std::string& url) {
    const ResultFigures f = result_figures(result);
    std::string text = "\U0001F680 Miravel\n\n";
    text += "\u2B07\uFE0F " + f.dl + " Мбит/с · \u2B06\uFE0F " + f.ul + " Мбит/с\n";
    text += "\U0001F4F6 PING " + f.ping + " мс · JITTER " + f.jitter + " мс\n";
    const std::string home = joined({saved.provider, saved.city}, " · ");
    // The line is left out when the reply named neither provider nor city.
    if (!home.empty()) text += "\U0001F3E0 " + home + "\n";
    return text + "\nПроверить результат:\n" + url;
}

std::string share_text(const ResultRecord& record, const SavedMeasurement& saved,
                       const std::string& url) {
    return share_text(to_json(record), saved, url);
}

std::string share_address(Service service, const std::string& url, const std::string& text) {
    switch (service) {
        case Service::VK:
            // Both values are encoded because a raw "&" or "#" inside them would cut the parameter
            // short.
            return "https://vk.com/share.php?url=" + percent_encode(url) +
                   "&title=Miravel&comment=" + percent_encode(text);
        case Service::Telegram:
            return "https://t.me/share/url?url=" + percent_encode(url) +
                   "&text=" + percent_encode(text);
        case Service::Max:
            // `url` isn't used for this service; a text made by share_text() already ends with the
            // address.
            return "https://max.ru/:share?text=" + percent_encode(text);
    }
    return {};
}

std::string place_line(const ResultRecord& record, const SavedMeasurement& saved, const Geo& geo) {
    // Provider and city fall back separately, so the line may join the reply's provider with the
    // city from `geo`.
    return joined({saved.provider.empty() ? record.server : saved.provider,
                   saved.city.empty() ? geo.city : saved.city},
                  " · ");
}

}  // namespace mrv
