#pragma once
// Keeps a completed test's result on this computer and sends it to the site, on a worker. The
// computer's copy comes first, so that a site that never answers costs it nothing; once the site
// has answered, the copy is marked with the measurement's id there.

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/result_record.h"
#include "results/result_store.h"
#include "site/geo.h"
#include "site/saved_measurement.h"

namespace mrv {
class ApiClient;
}

namespace mrv::app {

class Background;

class ResultSaver : public QObject {
    Q_OBJECT

public:
    // `store`: the file of the results kept here.
    ResultSaver(std::shared_ptr<ApiClient> site, std::filesystem::path store,
                Background& background, QObject* parent = nullptr);

    // Saves `record`, measured where `geo` says, from the device `device_id`; the answers carry
    // `number`.
    void save(const ResultRecord& record, const Geo& geo, const std::string& device_id,
              std::uint64_t number);

signals:
    // The site's answer for result `number`; empty when it refused or did not answer.
    void answered(const mrv::SavedMeasurement& saved, std::uint64_t number);
    // What keeping the result here came to.
    void kept(const mrv::KeptResult& kept);

private:
    std::shared_ptr<ApiClient> site_;
    std::filesystem::path store_;
    Background& background_;
};

}  // namespace mrv::app
