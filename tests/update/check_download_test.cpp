// The update check with its cache, and the verified download, against a scripted HTTPS site.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>

#include "update/update_fixture.h"

namespace mrv::test {
namespace {

// Seconds since the epoch, the unit in which the tests write and read last_update_check.
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The smallest reply the cache tests need. The download address is a placeholder that these tests
// do not fetch.
Json reply_for(const std::string& channel, bool needs_update) {
    return Json{{"success", true},
                {"channel", channel},
                {"needs_update", needs_update},
                {"latest", {{"version", "2.2.0"}, {"download_url", "https://x/y"}}}};
}

// Drives the check against the scripted site, with the configuration as the place where the cache
// is seen. The manager is a member built after those of the base class, so the site's address is
// known by then.
class CheckTest : public UpdateTest {
protected:
    void serve(int status, const std::string& body) {
        // Status and body are captured by value, because the handler runs after this call has
        // returned. Serving again must replace the earlier answer, which the loop over refused
        // replies relies on.
        site.route("GET", "/api_updates.php",
                   [status, body](const httplib::Request&, httplib::Response& res) {
                       reply_json(res, status, body);
                   });
    }
    // Counts the requests since the start of the test, so a loop has to compare it before and
    // after a call.
    std::size_t asked() { return site.seen("/api_updates.php").size(); }
    UpdateManager manager{config, "desktop", "2.1.0", logger(), {site.base(), {}, {}, {}}};
};

TEST_F(CheckTest, AsksTheServiceWithTheQueryAndHeadersAndStoresTheReply) {
    serve(200, reply_for("desktop", true).dump());
    // Forced, so the answer comes from the site and not from a stored reply.
    const auto reply = manager.check(true);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["latest"]["version"], "2.2.0");
    const auto seen = site.seen("/api_updates.php");
    ASSERT_EQ(seen.size(), 1u);
    // The whole request line is compared, so the order of the query parameters counts too.
    EXPECT_EQ(seen[0].target,
              "/api_updates.php?action=check&channel=desktop&version=2.1.0&platform=linux");
    EXPECT_EQ(seen[0].header("User-Agent"), USER_AGENT);
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    EXPECT_FALSE(seen[0].has("Authorization"));
    EXPECT_EQ(config->get("update_cache"), *reply);
    // A minute of slack allows for the time between the check and this line.
    EXPECT_GE(config->get("last_update_check").get<std::int64_t>(), now() - 60);
    EXPECT_EQ(logs(), std::vector<std::string>{"Доступно обновление 2.2.0"});
}

TEST_F(CheckTest, ReplyWithoutUpdateIsStillCachedAndNotAnnounced) {
    serve(200, reply_for("desktop", false).dump());
    ASSERT_TRUE(manager.check(true));
    // A reply that says there is nothing new is still an answer: it is stored with its time, so
    // that the next unforced check can use it.
    EXPECT_EQ(config->get("update_cache")["needs_update"], false);
    EXPECT_GT(config->get("last_update_check").get<std::int64_t>(), 0);
    EXPECT_TRUE(logs().empty());
}

TEST_F(CheckTest, CacheIsReusedOnlyWithinSixHoursForTheSameChannel) {
    serve(200, reply_for("desktop", false).dump());
    // Differs from the served reply in needs_update, so the returned value shows whether it came
    // from the cache or from the site.
    const Json cached = reply_for("desktop", true);
    // A stored reply is used when the check is not forced, the time is a number less than 21600
    // seconds (six hours) old, and the cache is an object naming this channel. Each later row
    // breaks one of these conditions. The row at now() - 21600 is at least six hours old by the
    // time it is checked, so the limit itself already counts as too old.
    const struct {
        const char* what;
        Json last_check;
        Json cache;
        bool force;
        bool from_cache;
    } cases[] = {
        {"fresh, same channel", now() - 100, cached, false, true},
        {"fresh, forced", now() - 100, cached, true, false},
        {"fresh, other channel", now() - 100, reply_for("beta", true), false, false},
        {"fresh, no channel", now() - 100, Json{{"success", true}}, false, false},
        {"older than six hours", now() - 21600, cached, false, false},
        {"time not a number", "recently", cached, false, false},
        {"cache not an object", now() - 100, Json::array({1}), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both keys are written anew for each row, since a check that asked the site has replaced
        // them.
        config->update(Json{{"last_update_check", c.last_check}, {"update_cache", c.cache}});
        const std::size_t before = asked();
        const auto reply = manager.check(c.force);
        ASSERT_TRUE(reply);
        EXPECT_EQ(asked() - before, c.from_cache ? 0u : 1u);
        EXPECT_EQ(*reply, c.from_cache ? c.cache : reply_for("desktop", false));
        if (!c.from_cache) {
            EXPECT_EQ(config->get("update_cache"), reply_for("desktop", false));
        }
    }
}

TEST_F(CheckTest, RefusedRepliesGiveNothingAndKeepTheCache) {
    // A reply counts only with a good status and a JSON object whose success is the boolean true.
    // The 500 row carries an otherwise valid body, so the status alone must refuse it, and the
    // text "true" is not taken for the boolean. Of these rows only the body that does not parse is
    // logged.
    const struct {
        const char* what;
        int status;
        std::string body;
        bool logged;
    } cases[] = {
        {"server error", 500, reply_for("desktop", true).dump(), false},
        {"not found", 404, "{\"success\":false}", false},
        {"success false", 200, "{\"success\":false,\"channel\":\"desktop\"}", false},
        {"success as text", 200, "{\"success\":\"true\",\"channel\":\"desktop\"}", false},
        {"array", 200, "[1,2]", false},
        {"not JSON", 200, "<html>down</html>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The time 5 is a marker: if it is still there afterwards, the refused reply was not
        // recorded as a check and does not put off the next one.
        config->update(Json{{"last_update_check", 5}, {"update_cache", Json::object()}});
        logs_.clear();
        serve(c.status, c.body);
        EXPECT_FALSE(manager.check(true));
        EXPECT_EQ(config->get("last_update_check"), 5);
        const auto texts = logs();
        if (c.logged) {
            ASSERT_EQ(texts.size(), 1u);
            // Only the start is compared, because the rest is the parser's own wording.
            EXPECT_EQ(texts[0].rfind("Проверка обновлений: ", 0), 0u) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
}

TEST_F(CheckTest, UnreachableServiceIsLogged) {
    // Nothing listens on this port, so the connection itself fails rather than the reply.
    UpdateManager offline(config, "desktop", "2.1.0", logger(),
                          {"https://127.0.0.1:" + std::to_string(unused_port()), {}, {}, {}});
    EXPECT_FALSE(offline.check(true));
    const auto texts = logs();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Проверка обновлений: ", 0), 0u);
    // Some reason must follow the prefix, whatever its wording.
    EXPECT_GT(texts[0].size(), std::string("Проверка обновлений: ").size());
}

// Serves files and describes them as releases. A test usually starts from a truthful description
// and spoils one field, so that a single check is left to fail.
class DownloadTest : public UpdateTest {
protected:
    void serve_file(const std::string& path, const std::string& bytes, int status = 200) {
        site.route("GET", path, [bytes, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(bytes, "application/octet-stream");
        });
    }
    // Size and digest are worked out from the bytes given, so the release is valid as long as the
    // same bytes are served at that path.
    Json release(const std::string& bytes, const std::string& path = "/downloads/miravel") {
        return Json{{"version", "2.2.0"},
                    {"download_url", site.base() + path},
                    {"file_name", "miravel-2.2.0"},
                    {"file_size", bytes.size()},
                    {"sha256", sha256_hex(bytes)}};
    }
    UpdateManager manager{config, "desktop", "2.1.0", logger(), {site.base(), {}, {}, {}}};
};

TEST_F(DownloadTest, StoresAVerifiedReleaseInPiecesWithProgress) {
    // Several pieces' worth of a real program followed by padding.
    std::string bytes = recorder_bytes();
    // Three full pieces and a shorter rest, so at least four progress calls are needed. The
    // padding goes at the end and leaves the program's header as it was.
    bytes.resize(3 * UpdateManager::PIECE + 12345, '\0');
    serve_file("/downloads/miravel", bytes);
    Json r = release(bytes);
    std::string upper = r["sha256"];
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    r["sha256"] = upper;  // a digest in capitals matches the same digest in small letters
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    const auto path = manager.download(r.get<Release>(), [&](std::int64_t got, std::int64_t total) {
        calls.emplace_back(got, total);
    });
    ASSERT_TRUE(path) << (logs().empty() ? "" : logs().back());
    EXPECT_EQ(*path, updates() / "miravel-2.2.0");
    EXPECT_EQ(read_all(*path), bytes);
    EXPECT_TRUE(no_partial_files());
    // Only the user may read what is downloaded into the data folder.
    EXPECT_EQ(fs::status(updates()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Readable and writable by the owner but not executable, so the download alone does not make
    // the file ready to run.
    EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, static_cast<std::int64_t>(bytes.size()));
    std::int64_t previous = 0;
    // The total is the same in each call, and the received count grows strictly, by at most one
    // piece at a time. Together with the last call reaching the full size, this shows that no
    // piece was left out of the reports.
    for (const auto& [got, total] : calls) {
        EXPECT_EQ(total, static_cast<std::int64_t>(bytes.size()));
        EXPECT_GT(got, previous);
        EXPECT_LE(got - previous, static_cast<std::int64_t>(UpdateManager::PIECE));
        previous = got;
    }
    const auto seen = site.seen("/downloads/miravel");
    // A single request, so the pieces are parts of one reply and not separate fetches.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("User-Agent"), USER_AGENT);
    EXPECT_TRUE(logs().empty());
}

TEST_F(DownloadTest, FailingProgressCallbackDoesNotStopTheDownload) {
    const std::string bytes = recorder_bytes();
    serve_file("/downloads/miravel", bytes);
    std::atomic<int> calls{0};
    const auto path =
        manager.download(release(bytes).get<Release>(), [&](std::int64_t, std::int64_t) {
            ++calls;
            // An exception from the callback must stay inside the download, which still finishes
            // and returns its path.
            throw std::runtime_error("display gone");
        });
    ASSERT_TRUE(path);
    EXPECT_EQ(read_all(*path), bytes);
    // Without this the test would also pass if the callback had not run at all.
    EXPECT_GT(calls.load(), 0);
}

TEST_F(DownloadTest, ReleaseWithoutAddressOrDigestIsNotFetched) {
    const std::string bytes = recorder_bytes();
    serve_file("/downloads/miravel", bytes);
    // A missing address, a missing digest and an empty digest are all turned down before any
    // request. Such a release is treated as having nothing to fetch: the updates folder is not
    // created and nothing is logged.
    Json no_url = release(bytes);
    no_url.erase("download_url");
    Json no_digest = release(bytes);
    no_digest.erase("sha256");
    Json empty_digest = release(bytes);
    empty_digest["sha256"] = "";
    for (const Json& r : {no_url, no_digest, empty_digest}) {
        SCOPED_TRACE(r.dump());
        EXPECT_FALSE(manager.download(r.get<Release>()));
    }
    EXPECT_TRUE(site.seen("/downloads/miravel").empty());
    EXPECT_FALSE(fs::exists(updates()));
    EXPECT_TRUE(logs().empty());
}

TEST_F(DownloadTest, EveryFailedCheckLeavesNoFileAndSaysWhy) {
    const std::string good = recorder_bytes();
    // Text with a shell's first line, which the system could run as a script but which lacks the
    // header of a program.
    const std::string not_a_program = "#!/bin/sh\necho hi\n";
    serve_file("/downloads/miravel", good);
    serve_file("/downloads/script", not_a_program);
    serve_file("/downloads/missing", "{\"error\":\"Файл не найден\"}", 404);
    serve_file("/downloads/broken", "oops", 500);
    Json wrong_size = release(good);
    // One byte more than is served. The log gives the received size first and the announced size
    // second.
    wrong_size["file_size"] = good.size() + 1;
    Json wrong_digest = release(good);
    // The digest of other bytes, while the size stays right, so the size check passes and the
    // digest has to refuse the file.
    wrong_digest["sha256"] = sha256_hex(good + "x");
    // Size and digest match the served text, which leaves the header check as the reason for
    // refusal.
    const Json script = release(not_a_program, "/downloads/script");
    Json script_as_msi = script;
    script_as_msi["file_name"] = "miravel.msi";
    const struct {
        const char* what;
        Json release;
        std::string text;  // the whole log text, or its start when it ends in ": "
    } cases[] = {
        {"size", wrong_size,
         "Скачивание обновления: Размер файла не совпал: " + std::to_string(good.size()) + " / " +
             std::to_string(good.size() + 1)},
        {"digest", wrong_digest, "Скачивание обновления: Контрольная сумма SHA-256 не совпала"},
        {"size text",
         [&] {
             Json r = release(good);
             // Text in place of a number survives the conversion to Release and is reported by the
             // download itself.
             r["file_size"] = "big";
             return r;
         }(),
         "Скачивание обновления: размер файла не число"},
        {"header", script, "Скачивание обновления: Файл не является исполняемым"},
        // An installer package is no program this system can run.
        {"header of an msi", script_as_msi, "Скачивание обновления: Файл не является исполняемым"},
        {"status 404", release(good, "/downloads/missing"), "Скачивание обновления: "},
        {"status 500", release(good, "/downloads/broken"), "Скачивание обновления: "},
        {"plain http",
         [&] {
             Json r = release(good);
             r["download_url"] = "http://127.0.0.1:1/downloads/miravel";
             return r;
         }(),
         "Скачивание обновления: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logs_.clear();
        EXPECT_FALSE(manager.download(c.release.get<Release>()));
        EXPECT_TRUE(no_partial_files());
        // The name is worked out by the same rule for this system, so the test looks where the
        // finished file would have been.
        const std::string name =
            release_file_name(c.release.get<Release>(), "desktop", HostOs::Linux);
        EXPECT_FALSE(fs::exists(updates() / name));
        const auto texts = logs();
        ASSERT_EQ(texts.size(), 1u);
        // A text ending in ": " is only a prefix, and some reason must follow it in the log. The
        // length is tested first because size() - 2 would wrap around for a shorter text.
        if (c.text.size() >= 2 && c.text.compare(c.text.size() - 2, 2, ": ") == 0) {
            EXPECT_EQ(texts[0].rfind(c.text, 0), 0u) << texts[0];
            EXPECT_GT(texts[0].size(), c.text.size());
        } else {
            EXPECT_EQ(texts[0], c.text);
        }
    }
}

TEST_F(DownloadTest, HostileFileNameStaysInTheUpdatesFolder) {
    const std::string bytes = recorder_bytes();
    serve_file("/downloads/miravel", bytes);
    // Climbing out, a bare parent folder and an absolute path. Each still downloads, but under a
    // name directly inside the updates folder, so a bad name costs the release its name and not
    // the update.
    for (const char* name : {"../../escaped", "..", "/tmp/escaped"}) {
        SCOPED_TRACE(name);
        Json r = release(bytes);
        r["file_name"] = name;
        const auto path = manager.download(r.get<Release>());
        ASSERT_TRUE(path);
        EXPECT_EQ(path->parent_path(), updates());
        EXPECT_TRUE(fs::is_regular_file(*path));
    }
    EXPECT_FALSE(fs::exists(config->dir() / "escaped"));
    EXPECT_FALSE(fs::exists(home.path() / "escaped"));
}

TEST_F(DownloadTest, ReplacesAnEarlierDownloadOfTheSameName) {
    const std::string bytes = recorder_bytes();
    serve_file("/downloads/miravel", bytes);
    // The folder is made by hand because no download has run yet to create it.
    fs::create_directories(updates());
    write_all(updates() / "miravel-2.2.0", "stale");
    // A rest from an interrupted download. The content check below would fail if new bytes were
    // appended to it.
    write_all(updates() / "miravel-2.2.0.part", "left over");
    const auto path = manager.download(release(bytes).get<Release>());
    ASSERT_TRUE(path);
    EXPECT_EQ(read_all(*path), bytes);
    EXPECT_TRUE(no_partial_files());
}

TEST_F(DownloadTest, AFullDiskFailsTheDownloadAndLeavesNoPart) {
    const SmallDisk disk(updates(), 256);
    // Without the small disk the write would succeed, so the test is skipped rather than failed.
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::string bytes = recorder_bytes();
    // The release is larger than the disk, so the write runs out of room partway and the part
    // already written has to be removed.
    bytes.resize(4 * UpdateManager::PIECE, '\0');
    serve_file("/downloads/miravel", bytes);
    EXPECT_FALSE(manager.download(release(bytes).get<Release>()));
    EXPECT_TRUE(no_partial_files());
    const auto lines = logs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Скачивание обновления: не удалось записать файл");
}

// A dialog closed during its download and a new download of the same release: the older one is
// stopped, and the two never write the same file.
TEST_F(DownloadTest, ANewDownloadStopsTheOlderOne) {
    std::string bytes = recorder_bytes();
    bytes.resize(4 * UpdateManager::PIECE, '\0');
    // Sends at most 16 KiB every 100 ms, which keeps the older download running long enough for
    // the newer one to start beside it. The bytes are captured by value, since the provider runs
    // on after the route handler has returned.
    site.route("GET", "/downloads/slow", [bytes](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [bytes](size_t offset, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // The last chunk is cut to what is left, and then done() ends the reply.
                const size_t n = std::min<size_t>(16 * 1024, bytes.size() - offset);
                sink.write(bytes.data() + offset, n);
                if (offset + n == bytes.size()) sink.done();
                return true;
            });
    });
    serve_file("/downloads/miravel", bytes);

    // Atomic because it is set on the older download's thread and read on this one.
    std::atomic<bool> older_started{false};
    // The async policy is needed: a deferred call would not start until get(), and the wait below
    // would run out. Both releases carry the same file name, so the two downloads aim at the same
    // file.
    auto older = std::async(std::launch::async, [&] {
        return manager.download(release(bytes, "/downloads/slow").get<Release>(),
                                [&](std::int64_t, std::int64_t) { older_started = true; });
    });
    // Waits up to 200 * 25 ms = 5 seconds for the first progress call, which proves that the older
    // download is under way before the newer one begins.
    for (int i = 0; i < 200 && !older_started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(older_started);

    const auto newer = manager.download(release(bytes).get<Release>());
    // Waiting for the older result here also ends its thread, so the folder and the log are final
    // when they are checked below.
    EXPECT_FALSE(older.get());
    ASSERT_TRUE(newer) << (logs().empty() ? "" : logs().back());
    EXPECT_EQ(read_all(*newer), bytes);
    EXPECT_TRUE(no_partial_files());
    const auto lines = logs();
    // The one line comes from the older download being stopped, as the newer one succeeds without
    // logging.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Скачивание обновления: начато новое скачивание");
}

}  // namespace
}  // namespace mrv::test
