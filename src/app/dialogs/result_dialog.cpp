/*
 * Lays out a finished test once and then serves the user's clicks on it. The constructor takes
 * over the data before building, because the card reads the result, the saved record and the
 * location while its labels are made. Widgets are created without a parent and become the dialog's
 * when a layout takes them in. The buttons compute the page address and share text at the moment
 * of the click, so a save reply that arrives late is used from then on, while the labels stay as
 * built. Addresses leave through one replaceable opener shared by all the dialogs.
 */
#include "app/dialogs/result_dialog.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/program.h"
#include "platform/process.h"
#include "site/connection_text.h"
#include "site/figure_text.h"
#include "site/responsiveness_text.h"
#include "ui/dialog_frame.h"
#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/format.h"

namespace mrv::app {
namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 566;
constexpr int ASSESSMENT_WRAP = 350;

// The label has no parent yet: the caller must put it in a layout, which gives it an owner, or it
// leaks.
QLabel* make_label(const QString& text, int size, bool bold, const QString& colour) {
    return ui::plain_label(nullptr, text, ui::font(size, bold), colour);
}

// Labels side by side in a widget as narrow as they are, for centring in a column.
QWidget* make_row(std::initializer_list<QLabel*> labels) {
    // The row takes ownership of the labels handed to it and is itself parentless until a column
    // adopts it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QLabel* label : labels) layout->addWidget(label);
    return row;
}

// The comment keeps its natural width up to the wrap width and breaks its lines beyond it.
QLabel* make_assessment(const QString& text, const QString& colour) {
    constexpr int SIDE = 16;
    QLabel* label = make_label(text, 10, false, colour);
    label->setObjectName("assessment");
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(SIDE, 0, SIDE, 0);
    // The height of 0 does not limit the measurement; only the width makes the text wrap. The side
    // margins lie inside the fixed width and are added back: text measuring 200 gives a label of
    // 232, and a full 350 gives 382, within the 396 that the dialog's own margins leave of its
    // 440.
    const QRect box = QFontMetrics(label->font())
                          .boundingRect(QRect(0, 0, ASSESSMENT_WRAP, 0), Qt::TextWordWrap, text);
    label->setFixedWidth(box.width() + 2 * SIDE);
    return label;
}

// A muted line of the card named `name`, broken at the comment's width when longer.
QLabel* make_detail(const std::string& text, const char* name) {
    QLabel* label = make_label(ui::qs(text), 10, false, "@muted");
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const QRect box =
        QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, ASSESSMENT_WRAP, 0), Qt::TextWordWrap, label->text());
    // Centred in the column, a wrapped label gets its one-line height unless it is told its own.
    const int width = box.width() + 2;
    // The 2 extra pixels keep a line that just fits the measured width from wrapping again in the
    // label. The height is then asked for that same final width, so the two must stay together.
    label->setFixedSize(width, label->heightForWidth(width));
    return label;
}

// The lines about the run under the server: the connection, the data used, the responsiveness
// under load with its rating and the share of bytes TCP sent again; each only where known.
std::vector<QLabel*> run_details(const ResultRecord& result) {
    std::vector<QLabel*> lines;
    if (result.connection)
        lines.push_back(make_detail(connection_line(*result.connection), "connection"));
    const DataUsed& used = result.data_used;
    // Zero in both directions means there is nothing to show; traffic in one direction alone is
    // enough for the line.
    if (used.download_bytes != 0 || used.upload_bytes != 0)
        lines.push_back(make_detail(data_used_line(used), "data_used"));
    // Both directions go in and at most one figure comes out, so there is a single line, or none
    // when no figure results.
    if (const auto rpm = loaded_rpm(result.responsiveness_download, result.responsiveness_upload))
        lines.push_back(make_detail(rated_responsiveness_line(*rpm), "responsiveness"));
    // The test is for presence, not for the number: a measured share of 0 percent still gets its
    // line.
    if (const auto& again = result.tcp_upload.retransmitted_percent)
        lines.push_back(make_detail(retransmission_line(*again), "retransmitted"));
    return lines;
}

// Adds `lines` to the card's `column`, `gap` above each.
void add_lines(QVBoxLayout* column, const std::vector<QLabel*>& lines, int gap) {
    // An empty list adds neither lines nor gaps, so callers need not check for it first.
    for (QLabel* line : lines) {
        column->addSpacing(gap);
        column->addWidget(line, 0, Qt::AlignHCenter);
    }
}

}  // namespace

// Shared by every dialog and read at each click, so a replacement also affects dialogs already
// open. It must hold a callable: calling an empty std::function throws.
ResultDialog::Opener ResultDialog::opener = mrv::open_url;

ResultDialog::ResultDialog(QWidget* window, Shown shown)
    : QDialog(window),
      result_(std::move(shown.result)),
      saved_(std::move(shown.saved)),
      geo_(std::move(shown.geo)),
      site_(std::move(shown.site)) {
    ui::dress_dialog(this, "Результат", "result_dialog", {WIDTH, HEIGHT});
    build();
    // Fitting needs the finished layout, and it comes before presenting so that the dialog appears
    // at its final height.
    ui::fit_height(this);
    ui::present_dialog(this, window);
}

void ResultDialog::build() {
    QPushButton* open_site =
        make_button("Открыть на сайте",
                    {.bg = "@accent", .hover = "@accent2", .fg = "@on_accent", .radius = 11}, 40,
                    ui::font(12, true), &ResultDialog::open_site);
    QPushButton* new_test = make_button("Новый тест",
                                        {.bg = "transparent",
                                         .hover = "@surface2",
                                         .fg = "@muted",
                                         .radius = 11,
                                         .border = "@border"},
                                        40, ui::font(11), &ResultDialog::new_test);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 20, 22, 20);
    stack->setSpacing(0);
    stack->addWidget(make_label("РЕЗУЛЬТАТ", 10, true, "@accent"), 0, Qt::AlignHCenter);
    stack->addSpacing(8);
    stack->addWidget(build_card());
    stack->addSpacing(12);
    stack->addWidget(open_site);
    stack->addSpacing(16);
    stack->addWidget(make_label("ПОДЕЛИТЬСЯ", 9, true, "@muted"), 0, Qt::AlignHCenter);
    stack->addSpacing(6);
    stack->addLayout(build_share_grid());
    stack->addSpacing(14);
    stack->addWidget(new_test);
    // Everything stands from the top; what the content does not fill stays empty below.
    stack->addStretch(1);
}

// Stacks the card from the top down. The column has no margins or spacing of its own, so each gap
// is added by hand, and the optional parts bring their gaps only when they are present.
QWidget* ResultDialog::build_card() {
    const ResultFigures f = result_figures(result_);
    QWidget* card = ui::make_frame(nullptr, "result_card", "@surface", 18, "@border");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The speeds in the gauge's units; the share text keeps its own figures.
    const auto [dl, dl_unit] = format_speed_parts(result_.dl);
    // Number and unit come as separate texts because they differ in size and colour; the upload
    // below stays one string.
    QLabel* unit = make_label(ui::qs(" " + dl_unit + " ↓"), 12, false, "@muted");
    // Pushed down so that the unit stands at the foot of the large figure.
    unit->setContentsMargins(0, 22, 0, 0);
    column->addSpacing(18);
    column->addWidget(make_row({make_label(ui::qs(dl), 52, true, "@accent"), unit}), 0,
                      Qt::AlignHCenter);
    column->addSpacing(4);

    QLabel* ul = make_label(ui::qs("↑ " + format_speed(result_.ul)), 14, true, "@purple_text");
    QLabel* ping = make_label(ui::qs("ping " + f.ping + " мс"), 11, false, "@success_text");
    QLabel* jitter = make_label(ui::qs("jitter " + f.jitter + " мс"), 11, false, "@warning_text");
    // The row has no spacing of its own, so 10 on either side leaves 20 between neighbouring
    // figures.
    for (QLabel* label : {ul, ping, jitter}) label->setContentsMargins(10, 0, 10, 0);
    column->addWidget(make_row({ul, ping, jitter}), 0, Qt::AlignHCenter);
    column->addSpacing(4);
    QLabel* loaded = make_label(
        ui::qs(loaded_latency_line(result_.loaded_download.median, result_.loaded_upload.median)),
        10, false, "@success_text");
    loaded->setObjectName("loaded_latency");
    column->addWidget(loaded, 0, Qt::AlignHCenter);
    std::vector<QLabel*> limits;
    for (const LimitFinding& finding : result_.limits)
        limits.push_back(make_detail(finding.text, "limit"));
    add_lines(column, limits, 4);
    column->addSpacing(16);

    // The place line is built from the result, the saved record and the location as they are now;
    // a save reply that comes later does not alter it.
    const std::string place = place_line(result_, saved_, geo_);
    if (!place.empty()) {
        QLabel* label = make_label(ui::qs(place), 10, false, "@muted");
        label->setObjectName("place");
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    const std::vector<QLabel*> details = run_details(result_);
    add_lines(column, details, 2);
    // This gap closes the block of place and details. With both empty the 16 above already
    // separates the figures from what follows, and adding 14 more would leave a hole.
    if (!place.empty() || !details.empty()) column->addSpacing(14);
    if (!saved_.assessment.empty()) {
        column->addWidget(make_assessment(ui::qs(saved_.assessment), "@muted"), 0,
                          Qt::AlignHCenter);
        // Also serves as the card's lower padding when the comment is the last thing in it.
        column->addSpacing(14);
    }
    return card;
}

QLayout* ResultDialog::build_share_grid() {
    constexpr int GAP = 3;
    const ui::ButtonLook look{
        .bg = "@surface", .hover = "@surface2", .fg = "@text", .radius = 10, .border = "@border"};
    const std::pair<const char*, void (ResultDialog::*)()> buttons[] = {
        {"ВКонтакте", &ResultDialog::share_vk},
        {"Telegram", &ResultDialog::share_tg},
        {"MAX", &ResultDialog::share_max},
        {"Копировать", &ResultDialog::copy_result},
    };
    auto* grid = new QGridLayout;
    grid->setContentsMargins(GAP, GAP, GAP, GAP);
    grid->setSpacing(2 * GAP);
    // Filled row by row: indexes 0 and 1 land in row 0, 2 and 3 in row 1, with the column being
    // the remainder. The bound is written out, so it has to change along with the array.
    for (int i = 0; i < 4; ++i) {
        const auto& [text, action] = buttons[i];
        grid->addWidget(make_button(text, look, 34, mrv::ui::font(9), action), i / 2, i % 2);
    }
    // Equal stretch shares spare width evenly, whatever the length of the captions.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

// Every button of the dialog comes from here, wired to a member function without arguments. The
// caller places it in a layout, which gives it its parent.
QPushButton* ResultDialog::make_button(const QString& text, const ui::ButtonLook& look, int height,
                                       const QFont& face, void (ResultDialog::*action)()) {
    auto* button = new QPushButton(text);
    ui::set_themed_sheet(button, ui::button_qss(look));
    button->setFont(face);
    button->setFixedHeight(height);
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

void ResultDialog::apply_saved(const SavedMeasurement& saved) {
    // A reply equal to a default record counts as empty and must not wipe out one that came
    // earlier.
    if (saved == SavedMeasurement{}) return;
    // The record is replaced as a whole, not merged field by field. Nothing else has to be
    // refreshed, since the link and the share text are worked out anew on each request.
    saved_ = saved;
    setWindowTitle(QString("Результат · ") + APP_TITLE);
}

std::string ResultDialog::page_url() const {
    return result_url(site_, saved_);
}

std::string ResultDialog::result_text() const {
    // The text carries the page address too, so it changes along with it once the save has
    // answered.
    return share_text(result_, saved_, page_url());
}

void ResultDialog::open_site() {
    opener(page_url());
}

void ResultDialog::copy_result() {
    // The clipboard is filled before the signal goes out, so a listener may already read the text
    // from it.
    QGuiApplication::clipboard()->setText(ui::qs(result_text()));
    emit copied();
}

void ResultDialog::share(Service service) {
    // The three share buttons differ only in the service they pass; address and text are taken
    // fresh here for each click.
    opener(share_address(service, page_url(), result_text()));
}

void ResultDialog::share_vk() {
    share(Service::VK);
}

void ResultDialog::share_tg() {
    share(Service::Telegram);
}

void ResultDialog::share_max() {
    share(Service::Max);
}

void ResultDialog::new_test() {
    // Hiding first ends the modal hold on the other windows before a listener starts the next
    // test.
    hide();
    // Deletion waits for the event loop, because this runs inside a click of the dialog's own
    // button and the signal below is still to be sent. An immediate delete would destroy both
    // under the running call.
    deleteLater();
    emit new_test_requested();
}

}  // namespace mrv::app
