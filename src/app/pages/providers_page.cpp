/*
 * Turns the catalogue controller's signals into the ranking page. A click on a segment or a pick
 * in the city menu only goes to the controller; the looks of the segments, the menu's text and the
 * list follow from the signals that come back. Those signals fill one slot, content_, in turn with
 * a loading note, an empty note or a scrolling list of rows. A row keeps its position in entries_,
 * and open_card looks the provider up there on a click, so entries_ and the rows on screen must be
 * replaced together, as show_entries does.
 */
#include "app/pages/providers_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "app/controllers/catalogue_controller.h"
#include "app/dialogs/provider_dialog.h"
#include "site/figure_text.h"
#include "ui/chevron_menu.h"
#include "ui/page_tab_button.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/format.h"

namespace mrv::app {
namespace {

// The menu's choice that stands for every city; it is never sent to the site.
const QString ALL_CITIES = "Все города";

// One provider of the ranking: a card that reports a left click anywhere on it, or Enter or
// Space while it has the focus.
class ProviderRow : public QWidget {
public:
    ProviderRow(QWidget* parent, std::function<void()> on_click)
        : QWidget(parent), on_click_(std::move(on_click)) {
        setCursor(Qt::PointingHandCursor);
        // Repaints the row as the pointer enters and leaves, which the :hover rule set in row()
        // needs.
        setAttribute(Qt::WA_Hover);
        // A plain QWidget takes no focus by default; without this the keys below would never
        // arrive.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // A held key opens one card: its repeats end at the return, neither acted on nor passed up.
    // Other keys go to QWidget, which ignores them, so they travel on to the parent widgets.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                if (!event->isAutoRepeat()) on_click_();
                return;
            default:
                QWidget::keyPressEvent(event);
        }
    }
    // Accepting the left press makes the row the receiver of the matching release. Presses of
    // other buttons are left to the parent.
    void mousePressEvent(QMouseEvent* event) override {
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    // A press that is dragged off the row and let go outside still ends here, but the rectangle
    // test makes it count as no click.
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
    // An accepted press also brings the release here, so the row sees neither half of the click. A
    // QLabel's own handlers would let both through to it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// Both looks share the radius 9, so a change of choice alters colours and not the shape.
ui::ButtonLook segment_look(bool chosen) {
    return chosen ? ui::accent_look(9)
                  : ui::ButtonLook{
                        .bg = "@surface", .hover = "@surface2", .fg = "@muted", .radius = 9};
}

// The text of the row's second line: rating, reviews and measurements.
QString provider_details(const ProviderEntry& entry) {
    // Serves both the visible second line and the row's accessible description, so the two say the
    // same.
    return ui::qs("★ " + plain_figure(entry.rating) + " · " + plain_figure(entry.review_count) +
                  " отзывов · " + plain_figure(entry.measurement_count) + " замеров");
}

}  // namespace

// The order matters: type_row() and make_city_menu() must have filled the button and menu pointers
// before show_choice() uses them. The list stays without entries until the signals connected at
// the end bring some.
ProvidersPage::ProvidersPage(QWidget* parent, CatalogueController& catalogue)
    : QWidget(parent), catalogue_(catalogue), content_(nullptr) {
    setObjectName("providersPage");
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
    city_menu_ = make_city_menu();
    ui::add_padded(column, city_menu_, {0, 0, 0, 6}, Qt::AlignLeft);
    auto* provider_list = new QWidget(this);
    ui::add_padded(column, provider_list, {0, 2, 0, 0});
    // Index 4 is provider_list, after two headings, the segments and the menu; it gets all the
    // spare height. A new item above it would shift this index.
    column->setStretch(4, 1);
    content_ = ui::ViewSlot(provider_list);
    show_choice();

    connect(&catalogue_, &CatalogueController::choice_changed, this, &ProvidersPage::show_choice);
    connect(&catalogue_, &CatalogueController::loading, this, &ProvidersPage::show_loading);
    connect(&catalogue_, &CatalogueController::ranking_ready, this, &ProvidersPage::show_entries);
    connect(&catalogue_, &CatalogueController::cities_ready, this, &ProvidersPage::show_cities);
}

QWidget* ProvidersPage::type_row() {
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    // Two halves of one width, whichever word is longer.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    seg_home_ = new ui::PageTabButton("Домашние", row);
    seg_mobile_ = new ui::PageTabButton("Мобильные", row);
    for (ui::PageTabButton* tab : {seg_home_, seg_mobile_})
        ui::dress_button(tab, {}, 32, ui::font(10));
    seg_home_->setObjectName("homeSegment");
    seg_mobile_->setObjectName("mobileSegment");
    // The handlers leave the buttons' looks alone; show_choice() sets them from the controller's
    // state.
    connect(seg_home_, &QPushButton::clicked, this,
            [this] { catalogue_.choose_network(ProviderNetwork::Home); });
    connect(seg_mobile_, &QPushButton::clicked, this,
            [this] { catalogue_.choose_network(ProviderNetwork::Mobile); });
    grid->addWidget(seg_home_, 0, 0);
    grid->addWidget(seg_mobile_, 0, 1);
    return row;
}
QComboBox* ProvidersPage::make_city_menu() {
    auto* menu = new ui::ChevronMenu(this, &ui::Palette::muted, 16);
    menu->setObjectName("cityMenu");
    // No label stands beside it; Windows screen readers read a drop-down by its name.
    menu->setAccessibleName("Город");
    menu->setFixedHeight(32);
    menu->setMinimumWidth(170);
    menu->setFont(ui::font(9));
    menu->setCursor(Qt::PointingHandCursor);
    // The menu widens to its longest city but never falls below the 170 set above.
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The right padding of 30 keeps long names clear of the 28 wide drop-down area, and the
    // style's own arrow is blanked out.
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
    // Present before any city list arrives, so show_choice() can select it from the start.
    menu->addItem(ALL_CITIES);
    // `activated` is the user's choice only; the menu's own changes must not start loads.
    connect(menu, &QComboBox::activated, this, [this, menu](int index) {
        const QString choice = menu->itemText(index);
        // All cities travels as an empty string, and show_choice() turns an empty city back into
        // this entry.
        catalogue_.choose_city(choice == ALL_CITIES ? std::string() : choice.toStdString());
    });
    return menu;
}

void ProvidersPage::show_choice() {
    const ProviderNetwork network = catalogue_.network();
    const std::pair<ui::PageTabButton*, bool> segments[] = {
        {seg_home_, network == ProviderNetwork::Home},
        {seg_mobile_, network == ProviderNetwork::Mobile}};
    for (const auto& [button, chosen] : segments) {
        ui::set_themed_sheet(button, ui::button_qss(segment_look(chosen)));
        button->setFont(ui::font(10, chosen));
        button->set_selected(chosen);
    }
    const QString city = catalogue_.city().empty() ? ALL_CITIES : ui::qs(catalogue_.city());
    // setCurrentText() on a menu that cannot be edited does nothing for a text it lacks. With a
    // kept city and only the all-cities entry in the menu, the city must be added first or the
    // menu would go on showing all cities.
    if (city_menu_->findText(city) < 0) city_menu_->addItem(city);
    city_menu_->setCurrentText(city);
}

void ProvidersPage::show_cities(const QStringList& names) {
    // Read before clear(), which wipes the current text. The refill and the selection after it do
    // not emit `activated`, so a new city list starts no load.
    const QString shown = city_menu_->currentText();
    city_menu_->clear();
    city_menu_->addItem(ALL_CITIES);
    city_menu_->addItems(names);
    // A chosen city the site no longer lists stays chosen: the ranking below is for it.
    if (city_menu_->findText(shown) < 0) city_menu_->addItem(shown);
    city_menu_->setCurrentText(shown);
}

// The cast relies on the slot handing over a view whose layout is a QVBoxLayout. The stretch at
// the end keeps the text at the top of the view.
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

void ProvidersPage::show_entries(const std::vector<ProviderEntry>& entries) {
    // Stored before the rows are built, because their callbacks index into entries_. An empty
    // ranking empties it too.
    entries_ = entries;
    if (entries_.empty()) {
        note("Нет данных за выбранный период.", 30);
        return;
    }
    content_.replace([this](QWidget* view) {
        QVBoxLayout* column = ui::scroll_column(view);
        QWidget* body = column->parentWidget();
        int position = 0;
        // Positions count from 1 and indexes from 0: the third provider gets position 3 and opens
        // entries_.at(2).
        for (const ProviderEntry& entry : entries_)
            ui::add_padded(column, row(body, ++position, entry), {1, 3, 1, 3});
        column->addStretch(1);
    });
}

// The index counts from 0, and at() throws for one outside the entries instead of reading past
// them. card_ becomes null by itself when its dialog is destroyed, so the test covers both no card
// yet and one already gone.
void ProvidersPage::open_card(int index) {
    if (card_) {
        card_->hide();
        // Hidden at once but deleted from the event loop, so a dialog that is still handling an
        // event is not destroyed under it.
        card_->deleteLater();
    }
    card_ = new ProviderDialog(window(), entries_.at(index));
    // The card's two requests part here: the site page goes up as this page's own signal, the
    // details go straight to the controller.
    connect(card_, &ProviderDialog::site_page_requested, this, &ProvidersPage::site_page_requested);
    connect(card_, &ProviderDialog::detail_wanted, &catalogue_, &CatalogueController::load_detail);
}

QWidget* ProvidersPage::row(QWidget* parent, int position, const ProviderEntry& entry) {
    // The position is captured by value and not the entry by reference, which would dangle once
    // entries_ is replaced.
    auto* row = new ProviderRow(parent, [this, position] { open_card(position - 1); });
    row->setObjectName("providerRow");
    row->setAccessibleName(ui::qs(entry.name));
    row->setAccessibleDescription(provider_details(entry));
    // Without this attribute a QWidget subclass does not paint its style sheet's background and
    // border.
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
    ui::set_label_colour(rank, position <= 3 ? "@warning_text" : "@muted");
    rank->setCursor(Qt::ArrowCursor);
    rank->setAlignment(Qt::AlignCenter);
    rank->setContentsMargins(12, 10, 2, 10);
    // The left margin of 12, 30 for the number and the right margin of 2 make 44. Being fixed, it
    // lines up the names of all rows, whether the number has one digit or two.
    rank->setFixedWidth(12 + 30 + 2);
    grid->addWidget(rank, 0, 0, 2, 1);

    QLabel* name = ui::plain_label(row, ui::qs(entry.name), ui::font(11, true), "@text");
    name->setObjectName("name");
    name->setContentsMargins(0, 9, 0, 0);
    // The name sits at the bottom of its cell and the details at the top of theirs, so the two
    // lines meet whatever the row's height.
    grid->addWidget(name, 0, 1, Qt::AlignLeft | Qt::AlignBottom);

    QLabel* details = ui::plain_label(row, provider_details(entry), ui::font(8), "@muted");
    details->setObjectName("details");
    details->setContentsMargins(0, 0, 0, 9);
    grid->addWidget(details, 1, 1, Qt::AlignLeft | Qt::AlignTop);

    // The figure over its unit, in the gauge's units.
    const auto [figure, unit] = entry.avg_download
                                    ? format_speed_parts(*entry.avg_download)
                                    : std::pair<std::string, std::string>{"—", "Мбит/с"};
    // An entry without a download average shows a dash over the unit, so its label has two lines
    // like the others.
    QLabel* speed =
        ui::plain_label(row, ui::qs(figure + "\n" + unit), ui::font(9, true), "@accent");
    speed->setObjectName("speed");
    speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    speed->setContentsMargins(6, 8, 12, 8);
    grid->addWidget(speed, 0, 2, 2, 1);
    return row;
}

}  // namespace mrv::app
