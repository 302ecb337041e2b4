#include "app/dialogs/server_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "site/server_json.h"
#include "ui/dialog_frame.h"
#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/utf8.h"

namespace mrv::app {
namespace {

constexpr int WIDTH = 420;
constexpr int HEIGHT = 540;
const QString AUTOMATIC = QStringLiteral("Автоматический выбор");

}  // namespace

bool is_active_server(const std::optional<Server>& candidate,
                      const std::optional<Server>& selected) {
    if (!candidate) return !selected;
    return selected && display_text(candidate->id) == display_text(selected->id);
}

ServerDialog::ServerDialog(QWidget* window, std::vector<Server> servers,
                           std::optional<Server> selected)
    : QDialog(window), servers_(std::move(servers)), selected_(std::move(selected)) {
    // Closed is gone: the pill then opens a new picker instead of raising a hidden one.
    ui::dress_dialog(this, "Выбор сервера", "server_dialog", {WIDTH, HEIGHT});

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 14);
    stack->setSpacing(0);

    auto* heading = new QLabel("Сервер");
    heading->setFont(ui::font(20, true));
    ui::set_label_colour(heading, "@text");
    heading->setContentsMargins(20, 18, 0, 4);
    stack->addWidget(heading);

    query_ = new QLineEdit;
    query_->setObjectName("query");
    query_->setPlaceholderText("Поиск сервера…");
    query_->setAccessibleName("Поиск сервера");
    query_->setFixedHeight(38);
    query_->setFont(ui::font(11));
    ui::set_themed_sheet(query_,
                         "#query { background: @surface; color: @text; border: 1px solid @border;"
                         " border-radius: 10px; padding: 0 10px; }");
    auto* query_row = new QVBoxLayout;
    query_row->setContentsMargins(20, 4, 20, 10);
    query_row->addWidget(query_);
    stack->addLayout(query_row);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("server_list");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows take the focus and the list scrolls to the focused one; the list itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet("#server_list { background: transparent; }");
    list_ = new QWidget;
    list_->setObjectName("server_rows");
    list_->setStyleSheet("#server_rows { background: transparent; }");
    rows_ = new QVBoxLayout(list_);
    // Each row stands 2 clear above and below and 4 from the sides.
    rows_->setContentsMargins(4, 2, 4, 2);
    rows_->setSpacing(4);
    no_match_ = ui::plain_label(list_, "Ничего не найдено", ui::font(11), "@muted");
    no_match_->setObjectName("no_match");
    no_match_->setAlignment(Qt::AlignCenter);
    no_match_->setContentsMargins(0, 24, 0, 24);
    rows_->addWidget(no_match_);
    rows_->addStretch(1);
    scroll->setWidget(list_);
    // With the rows' own 4, the rows line up with the search field.
    auto* list_row = new QVBoxLayout;
    list_row->setContentsMargins(16, 0, 16, 0);
    list_row->addWidget(scroll);
    stack->addLayout(list_row, 1);

    connect(query_, &QLineEdit::textChanged, this, &ServerDialog::render);
    render();
    ui::present_dialog(this, window);
}

void ServerDialog::render() {
    for (QPushButton* row : rows()) delete row;
    const std::string filter = utf8_lower(query_->text().trimmed().toStdString());
    auto shown = [&](const QString& name) {
        return filter.empty() || utf8_lower(name.toStdString()).find(filter) != std::string::npos;
    };
    if (shown(AUTOMATIC)) add_row(std::nullopt, AUTOMATIC, !selected_);
    for (const Server& server : servers_) {
        const QString name = QString::fromStdString(server.name);
        if (shown(name)) add_row(server, name, is_active_server(server, selected_));
    }
    no_match_->setVisible(rows().isEmpty());
}

QList<QPushButton*> ServerDialog::rows() const {
    return list_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

void ServerDialog::add_row(const std::optional<Server>& server, const QString& name, bool active) {
    // The star and the four spaces take the same room, so the names line up.
    auto* row =
        new QPushButton((active ? QStringLiteral("★  ") : QStringLiteral("    ")) + name, list_);
    // The star marks the chosen server to the eye; a screen reader hears the name and "checked".
    row->setAccessibleName(name);
    row->setCheckable(true);
    row->setChecked(active);
    row->setFixedHeight(42);
    row->setFont(ui::font(11, active));
    row->setCursor(Qt::PointingHandCursor);
    ui::set_themed_sheet(row, ui::button_qss({.bg = active ? "@surface2" : "transparent",
                                              .hover = "@surface2",
                                              .fg = active ? "@accent" : "@text",
                                              .radius = 10,
                                              .align = Qt::AlignLeft}));
    connect(row, &QPushButton::clicked, this, [this, server] { choose(server); });
    // Before the closing stretch.
    rows_->insertWidget(rows_->count() - 1, row);
}

void ServerDialog::choose(const std::optional<Server>& server) {
    emit server_chosen(server);
    close();
}

}  // namespace mrv::app
