// The window beside a real keyring whose daemon hangs: signing in and out must never make the
// window wait for it. Runs inside the keyring fixture, which says which process is the daemon.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/pages/profile_page.h"
#include "app_site.h"
#include "common/test_env.h"
#include "page_probe.h"
#include "site_account.h"

namespace mrv::app::test {
namespace {

// The longest the UI thread's event loop went without running a 10 ms timer that reads a setting,
// as the window's code does all the time.
class LoopDelay {
public:
    explicit LoopDelay(const Config& settings) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, &settings] {
            (void)settings.get("theme");
            const qint64 now = clock_.elapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
        timer_.start(10);
    }
    qint64 worst_ms() const { return worst_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

class FrozenKeyringTest : public AppTest {};

TEST_F(FrozenKeyringTest, SigningInAndOutNeverWaitsForTheKeyring) {
    const char* daemon = std::getenv("MRV_KEYRING_PID");
    if (daemon == nullptr || std::atoi(daemon) <= 0) GTEST_SKIP() << "needs the keyring fixture";
    const SiteAccount account = make_account("Вера", false);
    MainWindow& w = start_app();
    open_page(&w, "Профиль");
    ProfilePage& page = part_of<ProfilePage>(w);
    auto* email = page.findChild<QLineEdit*>("sign_in_email");
    auto* password = page.findChild<QLineEdit*>("sign_in_password");
    ASSERT_TRUE(email && password);

    const mrv::test::FrozenProcess frozen(static_cast<pid_t>(std::atoi(daemon)));
    const LoopDelay delay(*config);
    email->setText(QString::fromStdString(account.email));
    password->setText(QString::fromStdString(account.password));
    QTest::mouseClick(find_button(&page, "Войти"), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return has_toast(&w, "Добро пожаловать"); }, 20000));
    EXPECT_NE(config->get("jwt"), "");
    // The worker's save of the session is still waiting for the keyring while this runs.
    QTest::mouseClick(find_button(&page, "Выйти из аккаунта"), Qt::LeftButton);
    EXPECT_EQ(config->get("jwt"), "");
    QTest::qWait(4000);  // longer than one keyring call may take before it is given up on

    // A keyring call hangs for seconds before it is given up on; the window never waits.
    EXPECT_LT(delay.worst_ms(), 1000);
    EXPECT_EQ(config->get("jwt"), "");
}

}  // namespace
}  // namespace mrv::app::test
