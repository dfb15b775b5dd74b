/*
 * Supplies the widgets, number texts and editing patterns that the pages share. In a validated
 * field, losing the focus or pressing Return hands the text to the store callback, and a
 * zero-delay timer later writes the stored value's text back. The row-list editor keeps its rows
 * parallel to the live list, appending and erasing in both and renumbering, so that each row's
 * index names its own element. The slider holds a double apart from its integer handle position
 * and uses a flag to tell its own moves from the user's. The bell handler is one value for the
 * whole process, and the widgets must be used on the GUI thread.
 */
#include "gui/widgets/gui_utils.h"

#include "gui/widgets/tooltip.h"
#include "sim/config/applicationState.h"
#include "utils/textFormat.h"

#include <QApplication>
#include <QColor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

namespace gui_utils {

void noop() {}

QStringList choice_texts(std::string_view key) {
    QStringList texts;
    for (const std::string_view choice : accepted_choices(key)) {
        // The size is passed along because a string_view need not end in a null character.
        texts.append(QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size())));
    }
    return texts;
}

QFont arial_font(int points, bool bold) {
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(bold);
    return font;
}

// The width is measured from the font the widget has at this moment, so set the font first; a
// later font change needs another call.
void set_width_in_chars(QWidget* widget, int chars) {
    auto* entry = qobject_cast<QLineEdit*>(widget);
    if (entry == nullptr) {
        widget->setMinimumWidth(widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars);
        return;
    }
    entry->setFixedWidth(entry_width_for_characters(entry, chars));
}

QLabel* make_wrapped_label(const QString& text, const QFont& font, int wrap_px, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The measure must use the label's own font, alignment and wrapping, or the fixed size would
    // not match what is drawn. The height is left practically unbounded so that the result covers
    // all lines. With wrap_px 400, a text 250 wide gives a label 251 wide, and one that fills 400
    // stays at 400.
    const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, wrap_px, QWIDGETSIZE_MAX),
                                                         Qt::AlignLeft | Qt::TextWordWrap, text);
    // A pixel to spare, so that rounding never wraps a line that the measure let stand.
    label->setFixedSize(std::min(bounds.width() + 1, wrap_px), bounds.height());
    return label;
}

QLabel* make_page_description(const QString& text, int wrap_px, QWidget* parent) {
    QLabel* label = make_wrapped_label(text, arial_font(11), wrap_px, parent);
    label->setObjectName(QStringLiteral("page_description"));
    return label;
}

CommandButton::CommandButton(const QString& text, Command command, QWidget* parent)
    : QPushButton(text, parent)
    , command_(std::move(command)) {
    // Connected once for the button's lifetime: the lambda looks up command_ at each click, so
    // set_command needs no reconnecting.
    connect(this, &QPushButton::clicked, this, [this] {
        // An empty command makes the click do nothing; calling an empty std::function would throw.
        if (command_) {
            // A copy: the command may exchange itself (a soft disable from inside a click).
            const Command current = command_;
            current();
        }
    });
}

void CommandButton::set_command(Command command) {
    command_ = std::move(command);
}

DropdownButton
create_dropdown_button(QWidget* parent, const QString& text,
                       const std::vector<std::pair<QString, Command>>& menu_labels_and_commands,
                       Command command) {
    // The button starts without a command because the popup needs the pointers of both the button
    // and its menu, which do not exist yet.
    auto* button = new CommandButton(text, {}, parent);
    auto* menu = new QMenu(button);
    menu->setTearOffEnabled(false);
    for (const auto& [label, action] : menu_labels_and_commands) {
        menu->addAction(label, menu, action);
    }
    Command popup = [button, menu] { popup_menu_below_widget(button, menu); };
    // The popup is copied here, not moved, since the caller gets it back as well. It holds plain
    // pointers, so it may be called only while the button lives.
    button->set_command(command ? std::move(command) : popup);
    return {button, menu, popup};
}

CommandButton* create_top_button(QWidget* parent, const QString& text, Command command) {
    return new CommandButton(text, std::move(command), parent);
}

void set_button_soft_disabled(CommandButton* button, bool enabled, Command real_command,
                              Command noop_command) {
    // The button must stay enabled for Qt, because a disabled one would receive no clicks to
    // answer with the no-op command.
    button->setEnabled(true);
    QPalette palette = button->palette();
    const QColor text_colour = enabled ? QColor(Qt::black) : QColor(0x99, 0x99, 0x99); // gray60
    // The Disabled colour group is left alone, as the button itself is never put in that state
    // here.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ButtonText, text_colour);
        palette.setColor(group, QPalette::WindowText, text_colour);
    }
    button->setPalette(palette);
    button->setFlat(!enabled);
    if (enabled) {
        button->unsetCursor();
    } else {
        button->setCursor(Qt::ArrowCursor);
    }
    // The command that is not chosen is dropped, so the caller has to pass the real command again
    // when it enables the button.
    button->set_command(enabled ? std::move(real_command) : std::move(noop_command));
    button->setProperty("soft_disabled", !enabled);
}

void popup_menu_below_widget(QWidget* widget, QMenu* menu) {
    // A menu is placed in global coordinates, hence the mapping. popup() returns at once and does
    // not wait for a choice.
    menu->popup(widget->mapToGlobal(QPoint(0, widget->height())));
}

int entry_width_for_characters(const QLineEdit* entry, int characters) {
    // The line edit keeps 2 pixels between its frame and its text on either side.
    constexpr int text_gap = 2;
    const QFontMetrics metrics(entry->font());
    const QMargins text = entry->textMargins();
    const QMargins contents = entry->contentsMargins();
    // The inner width leaves out the frame, which the style adds below. For 10 characters with
    // digits 7 pixels wide and no margins it is 70 + 4 = 74.
    const int inner = characters * metrics.horizontalAdvance(QLatin1Char('0')) + 2 * text_gap +
                      text.left() + text.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(entry);
    option.lineWidth = entry->hasFrame() ? entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                       &option, entry)
                                         : 0;
    return entry->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), entry)
        .width();
}

namespace {

// Returned by reference so that set_bell_handler can exchange the value in place. It starts empty,
// which makes ring_bell beep.
Command& bell_handler() {
    static Command handler;
    return handler;
}

} // namespace

void ring_bell() {
    if (bell_handler()) {
        bell_handler()();
    } else {
        QApplication::beep();
    }
}

Command set_bell_handler(Command handler) {
    // The old handler is taken out before the new one overwrites it, so a caller can hand it back
    // later to restore it.
    Command previous = std::move(bell_handler());
    bell_handler() = std::move(handler);
    return previous;
}

// The format writes a decimal point for every finite value, so the loop stops there and cannot eat
// the zeros of a whole number: "100.00" becomes "100." and then "100", while "33.30" becomes
// "33.3". A value of -0.004 gives "-0.00" and ends as "-0". Texts such as "nan" end in a letter
// and pass unchanged.
std::string format_two_decimals_signed(double value) {
    std::string text = fmt::format("{:.2f}", value);
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string format_two_decimals(double value) {
    std::string text = format_two_decimals_signed(value);
    return text == "-0" ? "0" : text;
}

std::string format_whole_dollars(double value) {
    return textFormat::grouped_whole_number(std::nearbyint(value));
}

ValidatedField::ValidatedField(StoredText stored_text, Store store, QWidget* parent)
    : QLineEdit(parent)
    , stored_text_(std::move(stored_text))
    , store_(std::move(store)) {
    // A value longer than the box shows its start, where its magnitude is read, whoever sets
    // it (the stored value's text, a page filling in its plain text, a loaded file); typing
    // happens with the focus and keeps the cursor where it is.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!hasFocus()) {
            setCursorPosition(0);
        }
    });
    // Runs after the connection above, so the first text also gets its cursor at the start. The
    // stored-text callback is therefore called during construction and must already be able to
    // read its value.
    show_stored_text();
}

void ValidatedField::show_stored_text() {
    setText(QString::fromStdString(stored_text_()));
}

// Only the two exception types by which `store` refuses a text are caught; any other leaves this
// method before the refresh, the bell and the signal.
bool ValidatedField::validate() {
    bool accepted = true;
    try {
        store_(text().toStdString());
    } catch (const std::invalid_argument&) {
        accepted = false;
    } catch (const std::out_of_range&) {
        accepted = false;
    }
    // The text is replaced only after validation has returned, never inside it.
    refresh_later();
    if (!accepted) {
        ring_bell();
    }
    if (follow_up_) {
        // The follow-up is tested again when the timer fires, since it may have been replaced by
        // an empty one meanwhile. Passing `this` as context cancels the call if the field is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (follow_up_) {
                follow_up_();
            }
        });
    }
    // Listeners connected directly run before the text is refreshed: they find the stored value up
    // to date but the entry still showing what was typed, so they should read the value and not
    // the text.
    emit validated(accepted);
    return accepted;
}

void ValidatedField::refresh_later() {
    // The stored value is read when the timer fires, not now, so changes made in between are shown
    // too.
    QTimer::singleShot(0, this, [this] { show_stored_text(); });
}

FieldWarning::FieldWarning(Check check, const QList<ValidatedField*>& fields, QWidget* parent)
    : QLabel(parent)
    , check_(std::move(check)) {
    setFont(arial_font(11));
    setTextFormat(Qt::PlainText);
    QPalette warning_palette = palette();
    warning_palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    setPalette(warning_palette);
    for (ValidatedField* field : fields) {
        // The accepted flag is ignored: the check reads stored values, so asking it again after a
        // refusal is also correct.
        connect(field, &ValidatedField::validated, this, [this] { refresh(); });
    }
    refresh();
}

void FieldWarning::refresh() {
    const QString warning = check_();
    setText(warning);
    // Showing a widget that has no parent opens it as a window of its own, so the note needs a
    // parent.
    setVisible(!warning.isEmpty());
}

void ValidatedField::focusOutEvent(QFocusEvent* event) {
    // The base class handles the event first in every case, so the entry's own focus state is
    // right even when validation is skipped.
    QLineEdit::focusOutEvent(event);
    // The entry's own context menu (to paste, say) is part of typing: a half-typed text is not
    // judged while it is open. Any other menu or window taking the focus is.
    const QWidget* popup = QApplication::activePopupWidget();
    if (event->reason() == Qt::PopupFocusReason && popup != nullptr &&
        popup->parentWidget() == this) {
        return;
    }
    validate();
}

void ValidatedField::keyPressEvent(QKeyEvent* event) {
    // Key_Enter is the keypad's key. The event is accepted and kept from the base class, so Return
    // does not travel on to a parent, such as a dialog that would press its default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        validate();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

RowListEditor::RowListEditor(const QStringList& headers, const QString& add_label,
                             const QString& delete_tooltip, ListAccess list, RowBuilder build_row,
                             QWidget* parent)
    : QWidget(parent)
    , list_(std::move(list))
    , build_row_(std::move(build_row))
    , delete_tooltip_(delete_tooltip)
    , grid_(new QGridLayout(this))
    , columns_(static_cast<int>(headers.size())) {
    grid_->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < columns_; ++column) {
        auto* header = new QLabel(headers[column], this);
        grid_->addWidget(header, 0, column, Qt::AlignLeft);
    }
    // The button sits in a cell of its own so that gaps can be set as the cell's margins without
    // touching the grid's spacing.
    add_button_cell_ = new QWidget(this);
    auto* cell_layout = new QVBoxLayout(add_button_cell_);
    cell_layout->setContentsMargins(0, 0, 0, 0);
    add_button_ = new QPushButton(add_label, add_button_cell_);
    cell_layout->addWidget(add_button_);
    connect(add_button_, &QPushButton::clicked, this, &RowListEditor::add_new_row);
    const std::size_t existing = list_.size();
    // Each row gets its index and joins rows_ before its widgets are built, because the builder
    // may ask for the index and add_row_for_last_element works on the last entry. The grid is laid
    // out once, after the loop.
    for (std::size_t i = 0; i < existing; ++i) {
        auto row = std::make_unique<Row>();
        row->index_ = i;
        rows_.push_back(std::move(row));
        add_row_for_last_element();
    }
    regrid_rows();
}

// Left to the QWidget destructor, the widgets would be deleted only after rows_ had been
// destroyed, and a last event could reach a row that no longer exists.
RowListEditor::~RowListEditor() {
    // The row widgets go before the rows they write through.
    for (const auto& row : rows_) {
        qDeleteAll(row->fields_);
        delete row->delete_button_;
    }
}

int RowListEditor::add_button_grid_row() const {
    int row = 0;
    int column = 0;
    int row_span = 0;
    int column_span = 0;
    grid_->getItemPosition(grid_->indexOf(add_button_cell_), &row, &column, &row_span,
                           &column_span);
    return row;
}

void RowListEditor::add_new_row() {
    // The element comes first, so that the new row's index is valid and its builder can read the
    // element. `append_blank` must add exactly one element, at the end.
    list_.append_blank();
    auto row = std::make_unique<Row>();
    row->index_ = list_.size() - 1;
    rows_.push_back(std::move(row));
    add_row_for_last_element();
    regrid_rows();
    emit rows_changed();
}

// Row objects live on the heap, so their addresses stay the same when rows_ grows or shrinks. The
// builder's widgets and the "Delete" handler rely on this when they keep the row's address.
void RowListEditor::add_row_for_last_element() {
    Row& row = *rows_.back();
    row.fields_ = build_row_(row);
    for (QWidget* field : row.fields_) {
        field->setParent(this);
    }
    auto* delete_button = new QPushButton(QStringLiteral("Delete"), this);
    new Tooltip(delete_button, delete_tooltip_, arial_font(11));
    const Row* row_pointer = &row;
    // The index is asked for at the click, not captured, since deletions further up change it. The
    // removed() test keeps a late click from deleting another row.
    connect(delete_button, &QPushButton::clicked, this, [this, row_pointer] {
        if (!row_pointer->removed()) {
            delete_row(row_pointer->index());
        }
    });
    row.delete_button_ = delete_button;
}

void RowListEditor::delete_row(std::size_t index) {
    // Checked before anything is changed, so a bad index leaves the rows and the list as they
    // were.
    if (index >= rows_.size()) {
        throw std::out_of_range("Row index out of range");
    }
    std::unique_ptr<Row> row = std::move(rows_[index]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    // Set before the fields are hidden, so that code run by their last events can already see that
    // the row is going.
    row->removed_ = true;
    // The "Delete" button may be the sender of the click that got here: its widgets go once the
    // event loop has finished with them.
    for (QWidget* field : row->fields_) {
        grid_->removeWidget(field);
        field->hide();
        field->deleteLater();
    }
    grid_->removeWidget(row->delete_button_);
    row->delete_button_->hide();
    row->delete_button_->deleteLater();
    row->fields_.clear();
    row->delete_button_ = nullptr;
    // The row object outlives its place in rows_, because its widgets and the click handler may
    // still hold its address. It is kept until the editor is destroyed.
    retired_rows_.push_back(std::move(row));
    // The element goes after the fields are hidden: hiding a field that has the focus can trigger
    // a last validation, and its write then still lands in this row's own element.
    list_.erase(index);
    // Only rows from the gap onwards move. Deleting index 1 of four turns the old 2 and 3 into 1
    // and 2, matching the shortened list.
    for (std::size_t i = index; i < rows_.size(); ++i) {
        rows_[i]->index_ = i;
    }
    regrid_rows();
    emit rows_changed();
}

void RowListEditor::set_rows_enabled(bool enabled) {
    for (const auto& row : rows_) {
        for (QWidget* field : row->fields_) {
            field->setEnabled(enabled);
        }
        row->delete_button_->setEnabled(enabled);
    }
    add_button_->setEnabled(enabled);
}

// Takes everything out of the grid and places it anew; removeWidget neither deletes nor reparents
// a widget. Row 0 holds the headers, so three elements fill rows 1 to 3 and the button goes to row
// 4, or to row 1 when the list is empty.
void RowListEditor::regrid_rows() {
    for (const auto& row : rows_) {
        for (QWidget* field : row->fields_) {
            grid_->removeWidget(field);
        }
        grid_->removeWidget(row->delete_button_);
    }
    grid_->removeWidget(add_button_cell_);
    int grid_row = 1;
    for (const auto& row : rows_) {
        int column = 0;
        for (QWidget* field : row->fields_) {
            grid_->addWidget(field, grid_row, column++);
        }
        // "Delete" takes the column after the last field, so the headers line up only if there is
        // one more of them than fields in a row.
        grid_->addWidget(row->delete_button_, grid_row, column);
        ++grid_row;
    }
    grid_->addWidget(add_button_cell_, grid_row, 0, Qt::AlignLeft);
}

void RowListEditor::set_add_button_gaps(int above, int below) {
    // The grid already puts its spacing above the cell, so only the rest becomes margin: a wanted
    // gap of 10 with a spacing of 6 gives 4. A gap smaller than the spacing cannot be reached and
    // gives 0.
    const int row_spacing = std::max(grid_->verticalSpacing(), 0);
    add_button_cell_->layout()->setContentsMargins(0, std::max(above - row_spacing, 0), 0, below);
}

ContinuousSlider::ContinuousSlider(double from, double to, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , from_(from)
    , to_(to)
    , value_(from) {
    setRange(0, CONTINUOUS_SLIDER_POSITIONS);
    // A single step is 1 % of the range and a page step 10 %: 0.2 and 2 on a slider from 55 to 75.
    setSingleStep(CONTINUOUS_SLIDER_POSITIONS / 100);
    setPageStep(CONTINUOUS_SLIDER_POSITIONS / 10);
    connect(this, &QSlider::valueChanged, this, &ContinuousSlider::take_handle_position);
}

void ContinuousSlider::set_double_value(double value) {
    const bool changed = value != value_;
    value_ = value;
    // setValue reports the new position synchronously, and the flag makes take_handle_position
    // ignore it. Without it, setting 78 on a slider from 55 to 75 would put the handle at the end
    // and replace the value with 75.
    placing_handle_ = true;
    setValue(position_of(value));
    placing_handle_ = false;
    // Judged by the value, not the handle: two values close together can share a position, and the
    // change is still announced.
    if (changed) {
        emit double_value_changed(value_);
    }
}

int ContinuousSlider::position_of(double value) const {
    // An empty or reversed range has no shares to compute; this also avoids dividing by zero.
    if (to_ <= from_) {
        return 0;
    }
    // On a slider from 55 to 75, 62.5 gives 7.5 / 20 = 0.375 and position 3750; 78 gives 1.15,
    // which is clamped to 1 and position 10000.
    const double share = std::clamp((value - from_) / (to_ - from_), 0.0, 1.0);
    return static_cast<int>(std::lround(share * CONTINUOUS_SLIDER_POSITIONS));
}

void ContinuousSlider::take_handle_position(int position) {
    if (placing_handle_) {
        return;
    }
    const double share = static_cast<double>(position) / CONTINUOUS_SLIDER_POSITIONS;
    // The ends are the bounds themselves, not a sum that rounds near them.
    const double value =
        position == CONTINUOUS_SLIDER_POSITIONS ? to_ : from_ + share * (to_ - from_);
    if (value != value_) {
        value_ = value;
        emit double_value_changed(value_);
    }
}

void fit_to_screen(QWidget* window, QSize wanted) {
    const QScreen* screen =
        window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    // Without a screen there is nothing to limit or centre by, so the window only gets its size.
    if (screen == nullptr) {
        window->resize(wanted);
        return;
    }
    // Room for the title bar and frame the window manager adds.
    constexpr int kFrame = 40;
    const QRect available = screen->availableGeometry();
    // On an available area of 1366 × 728, a wanted 1200 × 900 becomes 1200 × 688.
    const QSize size(std::min(wanted.width(), available.width() - kFrame),
                     std::min(wanted.height(), available.height() - kFrame));
    window->resize(size);
    // The area's own left and top are added because it need not begin at 0, as with a second
    // screen or a panel. The frame's share is taken off the height again, since move() places the
    // window with its frame: in the 1366 × 728 case the window goes 83 from the left and 0 from
    // the top.
    window->move(available.left() + (available.width() - size.width()) / 2,
                 available.top() + (available.height() - size.height() - kFrame) / 2);
}

void close_on_escape(QWidget* window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    shortcut->setObjectName(QStringLiteral("close_on_escape"));
    // The key works whichever widget inside the window has the focus. The shortcut is the window's
    // child and goes with it.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
}

} // namespace gui_utils
