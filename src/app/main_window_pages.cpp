// What the account and catalogue pages share on the window's side: opening the site's pages.

#include "app/main_window.h"
#include "platform/process.h"
#include "site/api_client.h"

namespace mrv::app {

std::function<void(const std::string&)> MainWindow::browse = mrv::open_url;

void MainWindow::open_site(const std::string& path) {
    // Without a usable site address the path alone would open as a file of this computer.
    if (!api_->site().empty()) browse(api_->site() + path);
}

}  // namespace mrv::app
