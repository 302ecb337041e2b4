#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "cli/run_error.h"
#include "cli/run_output.h"

namespace mrv {
namespace {

// A recorded run: a catalogue server whose name a spreadsheet would take for a formula and that
// needs quoting, an upload too short for its loaded latency and its responsiveness (null figures),
// a download whose connections the system told nothing about, held back by the computer's own
// processor, and an upload whose CPU time the system did not tell.
const ResultRecord RECORDED{
    .dl = 93.44,
    .ul = 41.0,
    .ping = 12.3,
    .jitter = 1.24,
    .server_id = {"17"},
    .server = "=Москва, \"центр\"",
    .server_url = "https://msk.example",
    .timestamp = 1'765'000'000,
    .version = "2.1.0",
    .loaded_download = {.probes = 28, .median = 48.4, .p90 = 61.2, .min = 30.05, .p99 = 80.5},
    .loaded_upload = {.probes = 9},
    .ip_family = IpFamily::V4,
    .idle_ping = {.probes = 8, .min = 11.5, .median = 12.15, .max = 14.0},
    .responsiveness_idle = {.probes = 20, .rpm = 2310.0, .confidence = Confidence::High},
    .responsiveness_download = {.probes = 27, .rpm = 640.0, .confidence = Confidence::Medium},
    .responsiveness_upload = {.probes = 3},
    .tcp_upload = {.samples = 44,
                   .srtt_median_ms = 48.25,
                   .min_rtt_ms = 11.5,
                   .retransmitted_percent = 0.42},
    .limits = {{LimitCode::ClientCpu,
                "Скорость ограничена этим компьютером: процессор загружен на 97 %"}},
    .client_cpu_seconds_per_gb = {.download = 1.234}};

std::string golden(const std::string& name) {
    std::ifstream file(std::string(MRV_FIXTURES_DIR) + "/output/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

// Scripts read these byte for byte: a change here is a change of the output's schema.
TEST(RunOutput, EachFormatPrintsTheRecordedRunAsItsGoldenFile) {
    using cli::OutputFormat;
    using cli::SpeedUnit;
    const struct {
        OutputFormat format;
        SpeedUnit unit;
        const char* file;
    } cases[] = {
        {OutputFormat::Human, SpeedUnit::Mbit, "run-human.txt"},
        {OutputFormat::Human, SpeedUnit::Mbyte, "run-human-mbyte.txt"},
        {OutputFormat::Json, SpeedUnit::Mbit, "run.json"},
        {OutputFormat::Jsonl, SpeedUnit::Mbit, "run.jsonl"},
        // Machine formats stay in Mbit/s whatever unit people asked for.
        {OutputFormat::Csv, SpeedUnit::Mbyte, "run.csv"},
        {OutputFormat::Tsv, SpeedUnit::Mbyte, "run.tsv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::run_output(RECORDED, c.format, c.unit), golden(c.file)) << c.file;
}

TEST(RunOutput, AFailureIsOneJsonLineWithItsCode) {
    EXPECT_EQ(cli::error_json_line(cli::ErrorCode::TlsFailed, "сертификат\nне принят"),
              R"({"schema":1,"error":{"code":"tls_failed","message":"сертификат не принят"}})");
}

}  // namespace
}  // namespace mrv
