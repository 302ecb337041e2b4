// The typed settings over the store: what each reader makes of the values old and hand-edited
// files hold, and that writers keep the file's types and labels.
#include <cstddef>
#include <stdexcept>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "test_env.h"

namespace mrv {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Members are built in the order they are declared, and the code relies on it: the temporary
// folder must exist before LOCALAPPDATA is pointed at it, and the variable must be set before
// Config is made. Destruction runs the other way, so the fixture lets go of the store before the
// folder. gtest builds a new fixture for each test, so values stored by one test do not reach the
// next.
class SettingsTest : public ::testing::Test {
protected:
    // Each call wraps the shared store in a new Settings, so a value that is set and then read
    // back has to travel through store_, not through a member of the object that set it.
    Settings settings() { return Settings(store_); }
    // Puts a raw JSON value under the setting's name without going through a typed setter, which
    // is how the tests plant values of the wrong type.
    void store(SettingKey key, const Json& value) { store_->set(setting_name(key), value, false); }

    TempDir base_;
    ScopedEnv local_app_data_{"LOCALAPPDATA", base_.path().string()};
    std::shared_ptr<Config> store_ = std::make_shared<Config>("MiravelPC");
};

// A declaration's position must equal the numeric value of its key. An entry added to the
// enumeration and the declarations at different places shifts the rest and fails here, with the
// name of the entry printed. The last two checks show a setting that has a name but no entry in
// the defaults.
TEST(SettingKeysTest, DeclaredInTheOrderOfTheEnumeration) {
    const auto declarations = setting_declarations();
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(declarations[i].key), i) << declarations[i].name;
    }
    EXPECT_STREQ(setting_name(SettingKey::UpdateCache), "update_cache");
    EXPECT_FALSE(Config::defaults().contains("update_cache"));
}

// A stored value that is not one of the known labels reads as System, not as Dark, the default of
// a new file. The lowercase English "dark" is not a label either.
TEST_F(SettingsTest, ThemeLabelsBothWays) {
    EXPECT_EQ(settings().theme(), Theme::Dark);  // the default of a new file
    const struct {
        Json stored;
        Theme theme;
    } cases[] = {{"Светлая", Theme::Light}, {"Тёмная", Theme::Dark}, {"Авто", Theme::System},
                 {"dark", Theme::System},   {7, Theme::System},      {nullptr, Theme::System}};
    for (const auto& c : cases) {
        store(SettingKey::Theme, c.stored);
        EXPECT_EQ(settings().theme(), c.theme) << c.stored.dump();
    }
    // The cases above leave null in the store, which already reads as System. For the first pass
    // it is therefore the look at the raw label that proves the setter wrote something.
    for (const Theme theme : {Theme::System, Theme::Dark, Theme::Light}) {
        settings().set_theme(theme);
        EXPECT_EQ(store_->get("theme"), Json(theme_label(theme)));
        EXPECT_EQ(settings().theme(), theme);
    }
}

// Names match by exact case: "IPv6" falls back to Any, and so does the number 6.
TEST_F(SettingsTest, AddressFamilyNamesBothWays) {
    EXPECT_EQ(settings().ip_family(), IpFamily::Any);  // the default of a new file
    const struct {
        Json stored;
        IpFamily family;
    } cases[] = {{"ipv4", IpFamily::V4},  {"ipv6", IpFamily::V6}, {"auto", IpFamily::Any},
                 {"IPv6", IpFamily::Any}, {6, IpFamily::Any},     {nullptr, IpFamily::Any}};
    for (const auto& c : cases) {
        store(SettingKey::IpFamily, c.stored);
        EXPECT_EQ(settings().ip_family(), c.family) << c.stored.dump();
    }
    for (const IpFamily family : {IpFamily::V4, IpFamily::V6, IpFamily::Any}) {
        settings().set_ip_family(family);
        EXPECT_EQ(store_->get("ip_family"), Json(ip_family_name(family)));
        EXPECT_EQ(settings().ip_family(), family);
    }
}

// "auto" is the stored word for no chosen interface. Empty text and values that are not text read
// the same way, while a name outside ASCII comes back unchanged.
TEST_F(SettingsTest, InterfaceNamesBothWays) {
    EXPECT_EQ(settings().network_interface(), std::nullopt);  // the default of a new file
    EXPECT_EQ(store_->get("interface"), "auto");
    const struct {
        Json stored;
        std::optional<std::string> name;
    } cases[] = {{"auto", std::nullopt},  {"eth0", "eth0"},
                 {"", std::nullopt},      {7, std::nullopt},
                 {nullptr, std::nullopt}, {"Беспроводная сеть", "Беспроводная сеть"}};
    for (const auto& c : cases) {
        store(SettingKey::Interface, c.stored);
        EXPECT_EQ(settings().network_interface(), c.name) << c.stored.dump();
    }
    // Clearing the choice must write the word "auto" back, not null or empty text.
    for (const std::optional<std::string>& name :
         {std::optional<std::string>("wlan0"), std::optional<std::string>()}) {
        settings().set_network_interface(name);
        EXPECT_EQ(store_->get("interface"), Json(name.value_or("auto")));
        EXPECT_EQ(settings().network_interface(), name);
    }
}

// For a flag, zero is false and another number, here 2, is true. Text is not interpreted: "нет"
// means "no" and still reads as true, as does null.
TEST_F(SettingsTest, FlagsAndNumbersFromOlderFiles) {
    const struct {
        Json stored;
        bool tray;
    } flags[] = {{true, true}, {false, false}, {0, false},
                 {2, true},    {"нет", true},  {nullptr, true}};
    for (const auto& c : flags) {
        store(SettingKey::MinimizeToTray, c.stored);
        EXPECT_EQ(settings().minimize_to_tray(), c.tray) << c.stored.dump();
    }

    // A fraction is cut, not rounded (12.9 gives 12), and spaces around a number in text are
    // ignored. Zero, trailing letters and a boolean give 32, yet "-4" passes through as -4, so
    // this reader sets no lower bound.
    const struct {
        Json stored;
        long long threads;
    } counts[] = {{8, 8}, {12.9, 12}, {" 16 ", 16}, {"-4", -4}, {0, 32}, {"8x", 32}, {true, 32}};
    for (const auto& c : counts) {
        store(SettingKey::Threads, c.stored);
        EXPECT_EQ(settings().threads(), c.threads) << c.stored.dump();
    }

    // Ten seconds replaces zero, blank or unreadable text, null and arrays. "inf" is refused as
    // well, although common number parsers accept it. Unlike the thread count, true is taken here
    // as the number 1.
    const struct {
        Json stored;
        double seconds;
    } lengths[] = {{15, 15},  {"6.5", 6.5}, {0, 10},        {"  ", 10},  {nullptr, 10},
                   {true, 1}, {"abc", 10},  {"десять", 10}, {"inf", 10}, {Json::array({1}), 10}};
    for (const auto& c : lengths) {
        store(SettingKey::TestSeconds, c.stored);
        EXPECT_EQ(settings().test_seconds().count(), c.seconds) << c.stored.dump();
    }
}

TEST_F(SettingsTest, GroupsAreWrittenTogetherAndSecretsListed) {
    settings().set_account({"token-1", "refresh-1", "Анна", "anna@example.com"});
    EXPECT_EQ(settings().jwt(), "token-1");
    EXPECT_EQ(settings().user_email(), "anna@example.com");
    settings().set_agent_binding({"key-1", "agent-1", "42", "2.1.0"});
    EXPECT_EQ(store_->get("registered_version"), Json("2.1.0"));
    // The exact comparison fixes both content and order: the account's two tokens, then the first
    // two fields of the binding. The name, the email, "42" and the version are not listed.
    const std::vector<std::string> secrets = settings().secrets();
    EXPECT_EQ(secrets, (std::vector<std::string>{"token-1", "refresh-1", "key-1", "agent-1"}));

    // Clearing the tokens keeps the user's name, and clearing the account removes it too. The
    // order matters: after clear_account the name could no longer show the difference.
    settings().clear_tokens();
    EXPECT_EQ(settings().jwt(), "");
    EXPECT_EQ(settings().user_name(), "Анна");
    settings().clear_account();
    EXPECT_EQ(settings().user_name(), "");

    EXPECT_EQ(settings().last_update_check(), 0);  // the default: never asked
    settings().set_update_check(1700000000, Json{{"channel", "stable"}});
    EXPECT_EQ(settings().last_update_check(), 1700000000);
    EXPECT_EQ(settings().update_cache()["channel"], "stable");
}

}  // namespace
}  // namespace mrv
