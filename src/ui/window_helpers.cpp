#include "ui/window_helpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "platform/window_chrome.h"

namespace mrv::ui {
namespace {

const QScreen* screen_of(const QWidget* window) {
    const QScreen* screen = window->screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

void place(QWidget* window, const QPoint& top_left, int width, int height) {
    window->resize(width, height);
    window->move(top_left);
}

}  // namespace

QPoint center_window_position(const QRect& screen, int width, int height) {
    // Real division cut toward zero, so a window larger than the screen keeps its negative offset.
    const int x = static_cast<int>((screen.width() - width) / 2.0);
    const int y = static_cast<int>((screen.height() - height) / 2.6);
    return screen.topLeft() + QPoint(x, y);
}

QPoint center_on_parent_position(const QRect& parent, const QRect& screen, int width, int height) {
    const int x = parent.x() + std::max(0, parent.width() - width) / 2;
    const int y = parent.y() + std::max(0, parent.height() - height) / 3;
    // Not std::clamp: on a screen smaller than the dialog the lower bound must win.
    const int right = screen.x() + screen.width() - width - 10;
    const int bottom = screen.y() + screen.height() - height - 40;
    return {std::max(screen.x() + 10, std::min(x, right)),
            std::max(screen.y() + 10, std::min(y, bottom))};
}

QRect fit_window_geometry(const QRect& available, QSize wanted, const QMargins& frame) {
    const QRect room = available.marginsRemoved(frame);
    const QSize size = wanted.boundedTo(room.size()).expandedTo(QSize(1, 1));
    const QPoint at = center_window_position(available, size.width() + frame.left() + frame.right(),
                                             size.height() + frame.top() + frame.bottom());
    return {at + QPoint(frame.left(), frame.top()), size};
}

void fit_window(QWidget* window, QSize wanted) {
    if (window == nullptr) return;
    const QScreen* screen = screen_of(window);
    if (screen == nullptr) {
        window->resize(wanted);
        return;
    }
    const QRect frame = window->frameGeometry(), client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    const QRect placed = fit_window_geometry(screen->availableGeometry(), wanted, margins);
    // Only the side where the screen is smaller: a minimum set here no longer follows the layout.
    const QSize minimum = window->minimumSize();
    if (minimum.width() > placed.width()) window->setMinimumWidth(placed.width());
    if (minimum.height() > placed.height()) window->setMinimumHeight(placed.height());
    window->resize(placed.size());
    window->move(placed.topLeft() - QPoint(margins.left(), margins.top()));
}

void center_window(QWidget* window, int width, int height) {
    if (window == nullptr) return;
    const QScreen* screen = screen_of(window);
    if (screen == nullptr) {
        window->resize(width, height);
        return;
    }
    place(window, center_window_position(screen->geometry(), width, height), width, height);
}

void center_on_parent(QWidget* window, QWidget* parent, int width, int height) {
    if (window == nullptr) return;
    const QScreen* screen = parent != nullptr ? screen_of(parent) : nullptr;
    if (screen == nullptr) {
        center_window(window, width, height);
        return;
    }
    // Over what the user sees of the parent, its client area: title bar and borders belong to the
    // window manager and differ from one desktop to the next.
    const QRect client(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    place(window, center_on_parent_position(client, screen->geometry(), width, height), width,
          height);
}

void enable_dpi_awareness() {
    mrv::enable_dpi_awareness();
}

void enable_dark_titlebar(QWidget* window, bool dark) {
    // winId() would create a native window before the window is shown, with its own side
    // effects; callers ask again once the window is up.
    if (window == nullptr) return;
    const WId native = window->window()->internalWinId();
    if (native != 0) mrv::set_dark_titlebar(static_cast<std::uintptr_t>(native), dark);
}

void play_sound(const std::string& kind) {
    if (kind != "done") return;
    if (!mrv::play_system_sound(kind)) QApplication::beep();
}

}  // namespace mrv::ui
