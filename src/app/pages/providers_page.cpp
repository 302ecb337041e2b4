#include "app/pages/providers_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "site/figure_text.h"
#include "ui/chevron_menu.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/json_text.h"

namespace mrv::app {
namespace {

// One provider of the ranking: a card that reports a left click anywhere on it.
class ProviderRow : public QWidget {
public:
    ProviderRow(QWidget* parent, std::function<void()> on_click)
        : QWidget(parent), on_click_(std::move(on_click)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            on_click_();
    }

private:
    std::function<void()> on_click_;
};

// The position number: it keeps its clicks, so that they do not reach the row beneath it.
class InertLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

ui::ButtonLook segment_look(bool chosen) {
    return chosen ? ui::accent_look(9)
                  : ui::ButtonLook{
                        .bg = "@surface", .hover = "@surface2", .fg = "@muted", .radius = 9};
}

}  // namespace

QString provider_details(const Json& entry) {
    return ui::qs("★ " + sent_figure(entry, "rating") + " · " + sent_figure(entry, "review_count") +
                  " отзывов · " + sent_figure(entry, "measurement_count") + " замеров");
}

ProvidersPage::ProvidersPage(QWidget* parent, const std::string& type, const std::string& city)
    : QWidget(parent), content_(nullptr) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ui::add_padded(column, ui::plain_label(this, "Рейтинг операторов", ui::font(19, true), "@text"),
                   {0, 6, 0, 0}, Qt::AlignLeft);
    ui::add_padded(
        column,
        ui::plain_label(this, "На основе реальных замеров пользователей", ui::font(9), "@muted"),
        {}, Qt::AlignLeft);
    ui::add_padded(column, type_row(), {0, 10, 0, 6});
    city_menu = make_city_menu();
    ui::add_padded(column, city_menu, {0, 0, 0, 6}, Qt::AlignLeft);
    provider_list = new QWidget(this);
    ui::add_padded(column, provider_list, {0, 2, 0, 0});
    column->setStretch(4, 1);
    content_ = ui::ViewSlot(provider_list);
    show_type(type);
    show_city(city);
}

QWidget* ProvidersPage::type_row() {
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setColumnStretch(0, 1);
    seg_home = ui::make_button(row, "Домашние", {}, 32, ui::font(10));
    seg_mobile = ui::make_button(row, "Мобильные", {}, 32, ui::font(10));
    connect(seg_home, &QPushButton::clicked, this, [this] { Q_EMIT type_chosen("home"); });
    connect(seg_mobile, &QPushButton::clicked, this, [this] { Q_EMIT type_chosen("mobile"); });
    grid->addWidget(seg_home, 0, 0);
    grid->addWidget(seg_mobile, 0, 1);
    return row;
}

QComboBox* ProvidersPage::make_city_menu() {
    auto* menu = new ui::ChevronMenu(this, &ui::Palette::muted, 16);
    // No label stands beside it; Windows screen readers read a drop-down by its name.
    menu->setAccessibleName("Город");
    menu->setFixedHeight(32);
    menu->setMinimumWidth(170);
    menu->setFont(ui::font(9));
    menu->setCursor(Qt::PointingHandCursor);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ui::set_themed_sheet(
        menu,
        "QComboBox { background: @surface; color: @muted; border: none; border-radius: 9px;"
        " padding: 0 30px 0 12px; }"
        " QComboBox:hover { background: @surface2; }"
        " QComboBox::drop-down { border: none; width: 28px; }"
        " QComboBox::down-arrow { image: none; width: 0; height: 0; }"
        " QComboBox QAbstractItemView { background: @surface; color: @text;"
        " border: 1px solid @border; outline: 0; padding: 4px;"
        " selection-background-color: @surface2; selection-color: @text; }"
        " QComboBox QAbstractItemView::item { min-height: 26px; padding: 0 8px; }");
    menu->addItem(ALL_CITIES);
    // `activated` is the user's choice only; the menu's own changes must not start loads.
    connect(menu, &QComboBox::activated, this,
            [this, menu](int index) { Q_EMIT city_chosen(menu->itemText(index)); });
    return menu;
}

void ProvidersPage::show_type(const std::string& type) {
    const std::pair<QPushButton*, bool> segments[] = {{seg_home, type == "home"},
                                                      {seg_mobile, type == "mobile"}};
    for (const auto& [button, chosen] : segments) {
        ui::set_themed_sheet(button, ui::button_qss(segment_look(chosen)));
        button->setFont(ui::font(10, chosen));
    }
}

void ProvidersPage::show_city(const std::string& city) {
    const QString choice = city.empty() ? ALL_CITIES : ui::qs(city);
    if (city_menu->findText(choice) < 0) city_menu->addItem(choice);
    city_menu->setCurrentText(choice);
}

void ProvidersPage::set_cities(const QStringList& names) {
    const QString shown = city_menu->currentText();
    city_menu->clear();
    city_menu->addItem(ALL_CITIES);
    city_menu->addItems(names);
    // A chosen city the site no longer lists stays chosen: the ranking below is for it.
    if (city_menu->findText(shown) < 0) city_menu->addItem(shown);
    city_menu->setCurrentText(shown);
}

void ProvidersPage::note(const QString& text, int padding) {
    content_.replace([&](QWidget* view) {
        auto* column = static_cast<QVBoxLayout*>(view->layout());
        ui::add_padded(column, ui::plain_label(view, text, ui::font(10), "@muted"),
                       {0, padding, 0, padding}, Qt::AlignHCenter);
        column->addStretch(1);
    });
}

void ProvidersPage::show_loading() {
    note("Загрузка…", 20);
}

void ProvidersPage::show_entries(const Json& entries) {
    entries_ = entries.is_array() ? entries : Json::array();
    if (entries_.empty()) {
        note("Нет данных за выбранный период.", 30);
        return;
    }
    content_.replace([this](QWidget* view) {
        QVBoxLayout* column = ui::scroll_column(view);
        QWidget* body = column->parentWidget();
        int position = 0;
        for (const Json& entry : entries_)
            ui::add_padded(column, row(body, ++position, entry), {1, 3, 1, 3});
        column->addStretch(1);
    });
}

QWidget* ProvidersPage::row(QWidget* parent, int position, const Json& entry) {
    auto* row = new ProviderRow(parent, [this, position] { Q_EMIT provider_chosen(position - 1); });
    row->setObjectName("providerRow");
    row->setAttribute(Qt::WA_StyledBackground);
    ui::set_themed_sheet(row, ui::frame_qss("providerRow", "@surface", 12, "@border") +
                                  " #providerRow:hover { background: @surface2; }");
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);

    auto* rank = new InertLabel(QString::number(position), row);
    rank->setObjectName("rank");
    rank->setFont(ui::font(13, true));
    ui::set_label_colour(rank, position <= 3 ? "@warning" : "@muted");
    rank->setCursor(Qt::ArrowCursor);
    rank->setAlignment(Qt::AlignCenter);
    rank->setContentsMargins(12, 10, 2, 10);
    rank->setFixedWidth(12 + 30 + 2);
    grid->addWidget(rank, 0, 0, 2, 1);

    QLabel* name = ui::plain_label(row, ui::qs(display_member_text(entry, "name")),
                                   ui::font(11, true), "@text");
    name->setObjectName("name");
    name->setContentsMargins(0, 9, 0, 0);
    grid->addWidget(name, 0, 1, Qt::AlignLeft | Qt::AlignBottom);

    QLabel* details = ui::plain_label(row, provider_details(entry), ui::font(8), "@muted");
    details->setObjectName("details");
    details->setContentsMargins(0, 0, 0, 9);
    grid->addWidget(details, 1, 1, Qt::AlignLeft | Qt::AlignTop);

    QLabel* speed =
        ui::plain_label(row, ui::qs(fixed_figure(entry, "avg_download", 0)) + "\nМбит/с",
                        ui::font(9, true), "@accent");
    speed->setObjectName("speed");
    speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    speed->setContentsMargins(6, 8, 12, 8);
    grid->addWidget(speed, 0, 2, 2, 1);
    return row;
}

}  // namespace mrv::app
