#pragma once
// What a finished test says about itself outside the program: the address of its page on the
// site, the text people share, and the share pages of the social services. Replies and result
// records in JSON come from the network or older versions, so any member may be missing or of
// another type; such a member counts as absent and nothing here throws for it.

#include <string>

#include "engine/result_record.h"
#include "site/geo.h"
#include "site/saved_measurement.h"
#include "util/json.h"

namespace mrv {

// The four figures of a result as the window and the share text print them.
struct ResultFigures {
    std::string dl;      // Mbit/s with one decimal, also above 1000
    std::string ul;      // Mbit/s with one decimal
    std::string ping;    // format_ms
    std::string jitter;  // one decimal
};
// `result` is a record in its JSON form, as stored and sent.
ResultFigures result_figures(const Json& result);
ResultFigures result_figures(const ResultRecord& record);

// `site` + "/result/" + the reply's measurement id, or `site` alone while the site has not
// given a usable id.
std::string result_url(const std::string& site, const SavedMeasurement& saved);

// The multi-line share text, without a final line feed. Only the site's reply names the user's
// provider and city here, never the server or the guessed location.
std::string share_text(const Json& result, const SavedMeasurement& saved, const std::string& url);
std::string share_text(const ResultRecord& record, const SavedMeasurement& saved,
                       const std::string& url);

enum class Service { VK, Telegram, Max };

// The service's web share page carrying `url` and `text`.
std::string share_address(Service service, const std::string& url, const std::string& text);

// Provider and city for the result card: the site's reply first, then the server's name and the
// location the window found; the known ones joined by " · ", empty when neither is known.
std::string place_line(const ResultRecord& record, const SavedMeasurement& saved, const Geo& geo);

}  // namespace mrv
