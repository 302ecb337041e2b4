/*
 * Builds four cards in a grid and changes their texts as a test goes on. build_card creates the
 * widgets once and records them in cards_ by metric, and the setters then look them up there. Each
 * change of a figure also rewrites the card's accessible name, which is put together from the
 * caption, the text and the unit currently stored. For that reason a new unit has to be stored
 * before the figure that goes with it.
 */
#include "app/pages/metric_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"
#include "util/format.h"

namespace mrv::app {
namespace {

// The name the card's widgets are known by: metric_<name>, bar_<name>, value_<name>.
QString name_of(Metric metric) {
    // There is no default case, so a compiler that checks enum switches can point out a metric
    // added without a name.
    switch (metric) {
        case Metric::Ping:
            return QStringLiteral("ping");
        case Metric::Jitter:
            return QStringLiteral("jitter");
        case Metric::Download:
            return QStringLiteral("dl");
        case Metric::Upload:
            return QStringLiteral("ul");
    }
    return {};
}

}  // namespace

// Each Metric must get its card here: the setters use cards_.at(), which throws for a missing one,
// and the two extra lines exist only once the ping and jitter cards are built.
MetricCards::MetricCards(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(build_card(Metric::Ping, "PING", "мс", "@success"), 0, 0);
    grid->addWidget(build_card(Metric::Jitter, "JITTER", "мс", "@warning"), 0, 1);
    grid->addWidget(build_card(Metric::Download, "ЗАГРУЗКА", "Мбит/с", "@accent"), 1, 0);
    grid->addWidget(build_card(Metric::Upload, "ОТДАЧА", "Мбит/с", "@purple"), 1, 1);
}

QWidget* MetricCards::build_card(Metric metric, const QString& label_text, const QString& unit,
                                 const QString& colour) {
    const QString name = name_of(metric);
    QWidget* card = ui::make_frame(this, "metric_" + name, "@surface", 14, "@border");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(0);
    QWidget* bar = ui::make_frame(card, "bar_" + name, colour, 2);
    bar->setFixedHeight(3);
    col->addWidget(bar);
    col->addSpacing(6);
    col->addWidget(ui::plain_label(card, label_text, ui::font(8, true), "@muted"));

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    QLabel* value = ui::plain_label(card, "—", ui::font(22, true), "@text");
    value->setObjectName("value_" + name);
    row->addWidget(value, 0, Qt::AlignBottom);
    QLabel* unit_label = ui::plain_label(card, " " + unit, ui::font(8), "@muted");
    unit_label->setObjectName("unit_" + name);
    // Figure and unit are both aligned to the bottom; the lower margin of 4 lifts the small unit
    // text towards the baseline of the large figure.
    unit_label->setContentsMargins(0, 7, 0, 4);
    row->addWidget(unit_label, 0, Qt::AlignBottom);
    row->addStretch(1);
    col->addLayout(row);
    // The caption in capitals becomes a word for screen readers: "ЗАГРУЗКА" gives "З" + "агрузка",
    // and "PING" gives "Ping".
    const QString caption = label_text.left(1) + label_text.mid(1).toLower();
    cards_[metric] = {card, value, unit_label, caption, unit};
    // card.unit may change with the speed shown, so the first unit is kept apart for clear().
    first_units_[metric] = unit;
    card->setAccessibleName(caption + ": —");
    // The lines under the ping and the jitter stand side by side, in the same row of the grid.
    if (metric == Metric::Ping || metric == Metric::Jitter) {
        QLabel* line = ui::plain_label(card, "", ui::font(8), "@muted");
        line->setObjectName(metric == Metric::Ping ? "loaded_latency" : "responsiveness");
        col->addWidget(line);
        (metric == Metric::Ping ? loaded_ : responsiveness_) = line;
    }
    // The figures stand from the top, level with their neighbour's whatever lies below them.
    col->addStretch(1);
    return card;
}

void MetricCards::set(Metric metric, const QString& text) {
    // A dash is announced without a unit, as in "Ping: —"; any other text is followed by the unit
    // stored in the card.
    const Card& card = cards_.at(metric);
    card.value->setText(text);
    card.frame->setAccessibleName(text == "—" ? card.caption + ": —"
                                              : card.caption + ": " + text + " " + card.unit);
}

void MetricCards::set_speed(Metric metric, double mbps) {
    const auto [number, unit] = format_speed_parts(mbps);
    // The unit goes first because set() reads it for the accessible name; the other way round the
    // new number would be announced with the previous unit.
    show_unit(metric, QString::fromStdString(unit));
    set(metric, QString::fromStdString(number));
}

void MetricCards::show_unit(Metric metric, const QString& unit) {
    // Only the label and the stored unit change here. The accessible name keeps the old unit until
    // the next set().
    Card& card = cards_.at(metric);
    card.unit = unit;
    card.unit_label->setText(" " + unit);
}

void MetricCards::clear() {
    // Without this a card last shown in "Гбит/с" would keep that unit beside its dash.
    for (const auto& [metric, unit] : first_units_) show_unit(metric, unit);
    for (const auto& [metric, card] : cards_) set(metric, "—");
    loaded_->clear();
    responsiveness_->clear();
}

void MetricCards::set_loaded_latency(const QString& text) {
    loaded_->setText(text);
}

void MetricCards::set_responsiveness(const QString& text) {
    responsiveness_->setText(text);
}

}  // namespace mrv::app
