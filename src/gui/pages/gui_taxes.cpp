/*
 * Builds a one-column form whose boxes and menus write straight into the SimulationControls object
 * given to the constructor, so that object has to outlive the page. make_choice and make_switch
 * load the stored value into a widget first and connect the write-back afterwards; the _add_
 * methods then put the widgets on successive rows. One input depends on another: the state-tax box
 * enables or disables the state menu through _sync_state_tax_enabled, which reads the controls
 * object and not the box.
 */
#include "gui/pages/gui_taxes.h"

#include "gui/widgets/gui_utils.h"
#include "sim/config/applicationState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <string>

namespace {

constexpr int FILING_STATUS_WIDTH_CHARS = 28;
constexpr int STATE_WIDTH_CHARS = 6;

// A read-only choice of `choices` showing `stored` (nothing when the stored text is not one of
// them) that writes every change into `target`.
QComboBox* make_choice(QWidget* parent, const QStringList& choices, std::string& target,
                       int width_chars) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(choices);
    // The width follows this character count instead of the longest entry, because the size policy
    // below ignores the contents.
    combo->setMinimumContentsLength(width_chars);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // addItems has already selected entry 0, so a stored text that is not in the list must reset
    // the index: indexOf gives -1 and the menu shows blank. This runs before the connection below,
    // so building the page never overwrites the stored text, even an unknown one.
    combo->setCurrentIndex(static_cast<int>(choices.indexOf(QString::fromStdString(target))));
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo, &target](int index) {
        // Index -1 means no selection and has no text; writing it would replace the stored choice
        // with an empty string.
        if (index >= 0) {
            target = combo->itemText(index).toStdString();
        }
    });
    return combo;
}

QCheckBox* make_switch(QWidget* parent, const QString& text, bool& target) {
    auto* box = new QCheckBox(text, parent);
    // Set before connecting, so loading the stored value triggers no write. The lambda keeps a
    // reference to the field itself, not a copy of its value.
    box->setChecked(target);
    QObject::connect(box, &QCheckBox::toggled, box, [&target](bool checked) { target = checked; });
    return box;
}

} // namespace

const QStringList TaxesEditFrame::FILING_STATUSES = gui_utils::choice_texts("tax_filing_status");

const QStringList TaxesEditFrame::US_STATES = gui_utils::choice_texts("state_of_residence");

const QStringList TaxesEditFrame::SS_TAXATIONS = gui_utils::choice_texts("ss_taxation");

TaxesEditFrame::TaxesEditFrame(QWidget* parent, SimulationControls& controls, const QString& title)
    : QWidget(parent)
    , controls_(controls)
    , grid_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("taxes_page"));
    grid_->setContentsMargins(0, 0, 0, 0);
    // Column 1 holds no widgets; it takes the spare width so that column 0 stays as narrow as its
    // contents.
    grid_->setColumnStretch(1, 1);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("page_heading"));
    heading->setFont(gui_utils::arial_font(12, true));
    _add_row(heading);

    _add_section_header(QStringLiteral("Federal Taxes"));
    _add_text(QStringLiteral("Taxes are approximated.  Examples are:"));
    _add_text(QStringLiteral("  Social Security is taxed as chosen below."));
    _add_text(QStringLiteral("  Interest and dividends are taxed in the year they are paid."));
    _add_text(QStringLiteral("\"Calculate Income Taxes\" computes and pays the federal tax."));
    _add_calculate_income_taxes();
    _add_filing_status();
    _add_ss_taxation();
    _add_medicare_surcharge();
    _add_separator();
    _add_section_header(QStringLiteral("State Taxes"));
    _add_text(QStringLiteral("State tax is paid whenever it is computed, with or without the "
                             "federal tax."));
    _add_calculate_state_taxes();
    _add_state_selector();
    // row_ is now the first unused row: the calls above fill rows 0 to 17, so row 18 takes the
    // spare height and the form stays at the top.
    grid_->setRowStretch(row_, 1);
    // make_switch emits nothing while loading, so the starting state of the menu has to be set
    // here, after state_combo_ exists.
    _sync_state_tax_enabled();
}

void TaxesEditFrame::_sync_state_tax_enabled() {
    // Disabling leaves the selection and the stored state_of_residence untouched, so switching the
    // tax on again brings back the same state.
    state_combo_->setEnabled(controls_.calculate_state_taxes);
}

void TaxesEditFrame::_add_calculate_income_taxes() {
    income_taxes_box_ = make_switch(this, QStringLiteral("Calculate Income Taxes"),
                                    controls_.calculate_income_taxes);
    income_taxes_box_->setObjectName(QStringLiteral("calculate_income_taxes"));
    _add_row(income_taxes_box_);
}

void TaxesEditFrame::_add_filing_status() {
    auto* label = new QLabel(QStringLiteral("Tax Filing Status"), this);
    label->setObjectName(QStringLiteral("tax_filing_status_label"));
    _add_row(label);
    filing_status_combo_ =
        make_choice(this, FILING_STATUSES, controls_.tax_filing_status, FILING_STATUS_WIDTH_CHARS);
    filing_status_combo_->setObjectName(QStringLiteral("tax_filing_status"));
    _add_row(filing_status_combo_);
}

// All benefits as ordinary income, or the federal worksheet's part (at most 85 %) over
// thresholds that are never inflated; the state tax counts all benefits either way.
void TaxesEditFrame::_add_ss_taxation() {
    auto* label = new QLabel(QStringLiteral("Social Security taxed as:"), this);
    label->setObjectName(QStringLiteral("ss_taxation_label"));
    _add_row(label);
    // Uses the filing status width so that both federal menus ask for the same minimum length.
    ss_taxation_combo_ =
        make_choice(this, SS_TAXATIONS, controls_.ss_taxation, FILING_STATUS_WIDTH_CHARS);
    ss_taxation_combo_->setObjectName(QStringLiteral("ss_taxation"));
    _add_row(ss_taxation_combo_);
}

// From 65 each person pays the income-related Part B and Part D adjustment of the tier that the
// household's modified adjusted gross income of two years before falls in: an expense of its own.
void TaxesEditFrame::_add_medicare_surcharge() {
    medicare_surcharge_box_ =
        make_switch(this, QStringLiteral("Medicare Premium Surcharge (from age 65)"),
                    controls_.medicare_surcharge);
    medicare_surcharge_box_->setObjectName(QStringLiteral("medicare_surcharge"));
    _add_row(medicare_surcharge_box_);
}

void TaxesEditFrame::_add_calculate_state_taxes() {
    state_taxes_box_ = make_switch(this, QStringLiteral("Calculate State Income Taxes"),
                                   controls_.calculate_state_taxes);
    state_taxes_box_->setObjectName(QStringLiteral("calculate_state_taxes"));
    // Qt runs slots in connection order, and make_switch connected its write first. On a tick
    // calculate_state_taxes therefore becomes true before _sync_state_tax_enabled reads it;
    // connected the other way round, the menu would lag one click behind.
    connect(state_taxes_box_, &QCheckBox::toggled, this, &TaxesEditFrame::_sync_state_tax_enabled);
    _add_row(state_taxes_box_);
}

void TaxesEditFrame::_add_state_selector() {
    auto* label = new QLabel(QStringLiteral("State of Residence"), this);
    label->setObjectName(QStringLiteral("state_of_residence_label"));
    _add_row(label);
    state_combo_ = make_choice(this, US_STATES, controls_.state_of_residence, STATE_WIDTH_CHARS);
    state_combo_->setObjectName(QStringLiteral("state_of_residence"));
    _add_row(state_combo_);
}

void TaxesEditFrame::_add_section_header(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("section_heading"));
    label->setFont(gui_utils::arial_font(10, true));
    _add_row(label);
}

void TaxesEditFrame::_add_text(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("note_text"));
    // Plain text keeps the leading spaces that indent the example lines; rich text would collapse
    // them.
    label->setTextFormat(Qt::PlainText);
    label->setFont(gui_utils::arial_font(10));
    _add_row(label);
}

void TaxesEditFrame::_add_separator() {
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("separator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // Added without _add_row because its left alignment would shrink the line to its size hint;
    // without an alignment the line fills the width of column 0.
    grid_->addWidget(line, _next_row(), 0);
}

void TaxesEditFrame::_add_row(QWidget* widget) {
    grid_->addWidget(widget, _next_row(), 0, Qt::AlignLeft);
}

int TaxesEditFrame::_next_row() {
    // Returns the current row and then advances, so the page heading gets row 0 and each later
    // widget or separator the row after the last one.
    return row_++;
}
