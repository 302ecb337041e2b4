// What the pages and dialogs share on the window's side: opening the site's pages.

#include "app/main_window.h"
#include "site/api_client.h"

namespace mrv::app {

void MainWindow::open_site(const std::string& path) {
    // Without a usable site address the path alone would open as a file of this computer.
    if (!api_->site().empty()) desktop_.browse(api_->site() + path);
}

}  // namespace mrv::app
