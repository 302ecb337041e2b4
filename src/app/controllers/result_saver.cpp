/*
 * Builds the request body and the local copy of a result on the calling thread, then stores and
 * sends them on a worker. The worker returns both outcomes in one Saved, which is split into two
 * signals afterwards. Neither failure holds back the other outcome.
 */
#include "app/controllers/result_saver.h"

#include <QSysInfo>

#include "app/controllers/background.h"
#include "site/api_client.h"
#include "site/measurement_body.h"
#include "site/network_type.h"
#include "util/clock.h"

namespace mrv::app {
namespace {

struct Saved {
    SavedMeasurement reply;
    KeptResult kept;
};

}  // namespace

ResultSaver::ResultSaver(std::shared_ptr<ApiClient> site, std::filesystem::path store,
                         Background& background, QObject* parent)
    : QObject(parent), site_(std::move(site)), store_(std::move(store)), background_(background) {}

void ResultSaver::save(const ResultRecord& record, const Geo& geo, const std::string& device_id,
                       std::uint64_t number) {
    const std::string network_type = detect_network_type();
    Json body = measurement_body(record, device_id, QSysInfo::machineHostName().toStdString(),
                                 network_type, geo);
    const LocalResult local{
        .record = record, .connection_type = network_type, .connection_name = geo.provider_name};
    background_.run(
        "saving", this,
        [site = site_, body = std::move(body), local, store = store_] {
            // Kept before the request, so the copy exists however long the site takes.
            Saved saved{.kept = keep_result(store, local, now_ts())};
            // Starts out as an error, so a call that throws ends like a refusal: the reply stays
            // empty.
            Outcome<SavedMeasurement> reply = SiteError{};
            try {
                reply = site->save_measurement(body);
            } catch (const std::exception&) {
                // no answer: nothing saved there
            }
            if (const auto* answer = std::get_if<SavedMeasurement>(&reply)) {
                saved.reply = *answer;
                // An id of 0 means there is no local copy to mark.
                if (saved.kept.id != 0) {
                    try {
                        ResultStore(store).mark_saved(saved.kept.id, answer->id);
                    } catch (const StoreError&) {
                        // The result stays kept, only without the site's id.
                    }
                }
            }
            return saved;
        },
        [this, number](const Saved& saved) {
            // The number goes back unchanged, so that the receiver can tell which result the
            // answer belongs to.
            emit answered(saved.reply, number);
            emit kept(saved.kept);
        });
}

}  // namespace mrv::app
