#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QGridLayout;
class QMenu;

// The pieces every page of the desktop program shares: the top row's button factories, the soft
// disable, menus popped under their button, the bell, the number formats, and the two editing
// patterns of the editors: the validated field and the row-list editor.
namespace gui_utils {

using Command = std::function<void()>;

// Does nothing: the command of a soft-disabled button.
void noop();

// The accepted choices of a settings or controls member (accepted_choices), as menu texts.
QStringList choice_texts(std::string_view key);

// "Arial" at the given size in points; Liberation Sans stands in where Arial is not installed.
QFont arial_font(int points, bool bold = false);

// Sizes a widget to hold `chars` characters, counted as the width of the digit '0' in the
// widget's font (the way entry and label widths are given on the pages). An entry is fixed at
// entry_width_for_characters; other widgets get the digits' width as their minimum width.
void set_width_in_chars(QWidget* widget, int chars);

// A label in `font` whose lines wrap at `wrap_px` pixels. It takes the size of its wrapped text,
// so that no layout clips its last lines, also on pages kept at their natural size.
QLabel* make_wrapped_label(const QString& text, const QFont& font, int wrap_px,
                           QWidget* parent = nullptr);

// The sentence at the top of an editor page that says what the page defines: a wrapped label in
// Arial 11 named "page_description".
QLabel* make_page_description(const QString& text, int wrap_px, QWidget* parent);

// A push button whose command can be exchanged while it is shown, so that a soft disable can take
// the command away and give it back.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(const QString& text, Command command, QWidget* parent = nullptr);

    void set_command(Command command);
    const Command& command() const { return command_; }

private:
    Command command_;
};

struct DropdownButton {
    CommandButton* button = nullptr;
    QMenu* menu = nullptr; // owned by the button
    Command popup;         // pops the menu below the button; given back after a soft disable
};

// A button labelled `text` with a menu of one entry per pair of label and action, in order. Its
// command is `command` when given, else the popup.
DropdownButton
create_dropdown_button(QWidget* parent, const QString& text,
                       const std::vector<std::pair<QString, Command>>& menu_labels_and_commands,
                       Command command = {});

CommandButton* create_top_button(QWidget* parent, const QString& text, Command command);

// Greys a button without the toolkit's disabled look: the button stays in place, keeps taking
// clicks and answers them with `noop_command`; its text turns "gray60" and it goes flat with an
// arrow cursor. Enabling gives back black text, the raised look and `real_command`. The state
// is also kept in the button's "soft_disabled" property.
void set_button_soft_disabled(CommandButton* button, bool enabled, Command real_command,
                              Command noop_command = noop);

// Shows `menu` with its top left corner at the bottom left corner of `widget`.
void popup_menu_below_widget(QWidget* widget, QMenu* menu);

// The width of an entry with room for `characters` digits of its font, frame and margins
// included: the entry widths the pages state in characters.
int entry_width_for_characters(const QLineEdit* entry, int characters);

// The audible bell. Editors ring it when they revert a text; tests replace what it does.
void ring_bell();
// Replaces what ring_bell does and returns the previous handler; an empty handler restores the
// toolkit's beep.
Command set_bell_handler(Command handler);

// Two decimals, then trailing zeros and a trailing point dropped: 0.5, 100, 33.33. A value that
// rounds to zero shows "0", also when it is slightly negative.
std::string format_two_decimals(double value);
// The same, but a slightly negative value that rounds to zero keeps its sign: "-0".
std::string format_two_decimals_signed(double value);
// Whole dollars with thousands separated by commas: 50,000. Halves round to even.
std::string format_whole_dollars(double value);

// An entry that edits one value of the application state as text.
//
// The entry starts with the stored value's text. Whenever its text is set while it does not have
// the keyboard focus, the cursor goes to the start, so a long value shows its leading digits. It
// validates when it loses the keyboard focus, when Return is pressed and when the run request
// commits pending edits. Validation hands the text to `store`, which parses it and writes the value
// into the live state, or throws std::invalid_argument (or std::out_of_range) without having
// changed anything. Accepted text is then replaced by the stored value's text; rejected text is put
// back to it and the bell rings. Both replacements happen after validation has returned, on the
// event loop's idle pass, and so does the optional follow-up. The field never reports an error in
// words and never keeps the focus: the stored value is the truth.
//
// Editors with checks across several fields do the check inside `store`, put back every value
// they changed before throwing, and call refresh_later() on the sibling fields.
class ValidatedField : public QLineEdit {
    Q_OBJECT
public:
    using StoredText = std::function<std::string()>;
    using Store = std::function<void(const std::string& text)>;

    ValidatedField(StoredText stored_text, Store store, QWidget* parent = nullptr);

    // Validates the current text now; true when it was accepted.
    bool validate();
    // Shows the stored value's text once the event loop is idle.
    void refresh_later();
    // Work to run after every validation (the portfolio editor's statistics).
    void set_follow_up(Command follow_up) { follow_up_ = std::move(follow_up); }

signals:
    void validated(bool accepted);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show_stored_text();
    StoredText stored_text_;
    Store store_;
    Command follow_up_;
};

// A validated field over one live value: `parse` turns the text into a T or throws
// std::invalid_argument, `format` turns a T into the entry's text.
template <typename T, typename Parse, typename Format>
ValidatedField* make_validated_field(T& value, Parse parse, Format format,
                                     QWidget* parent = nullptr) {
    return new ValidatedField([&value, format] { return std::string(format(value)); },
                              [&value, parse](const std::string& text) { value = parse(text); },
                              parent);
}

// A note beside one or more entries about a stored value that is accepted but far outside sense
// (benefits of millions a year, a mix that does not add up to 100 %). The note shows the text
// `check` gives, in dark red, and is hidden while that text is empty. It asks `check` when it is
// made, after every validation of one of `fields`, and when refresh() is called (after a change
// made elsewhere, such as a choice that makes the value matter). The value itself stays stored.
class FieldWarning : public QLabel {
    Q_OBJECT
public:
    using Check = std::function<QString()>;

    FieldWarning(Check check, const QList<ValidatedField*>& fields, QWidget* parent);

    void refresh();

private:
    Check check_;
};

// Edits a live list of the application state row by row: a header row, one row of widgets per
// element, and an add button directly below the last row.
//
// Each row is bound to its element, not to a copy: the row's widgets write into the element at the
// row's current index, which the editor keeps up to date as rows above it are deleted (a list that
// keeps its elements in place, such as std::list, may instead be held on to by the row's widgets).
// The add button appends a blank element and its row; a row's "Delete" button destroys the row,
// removes its element, renumbers the rows below and moves the add button up.
class RowListEditor : public QWidget {
    Q_OBJECT
public:
    // What the editor needs of the live list.
    struct ListAccess {
        std::function<std::size_t()> size;
        std::function<void()> append_blank;
        std::function<void(std::size_t index)> erase;
    };

    class Row {
    public:
        // The position of the row's element in the live list now.
        std::size_t index() const { return index_; }
        // True once the row is deleted; its widgets may still see a last event before they go.
        bool removed() const { return removed_; }
        const QList<QWidget*>& fields() const { return fields_; }
        QPushButton* delete_button() const { return delete_button_; }

    private:
        friend class RowListEditor;
        std::size_t index_ = 0;
        bool removed_ = false;
        QList<QWidget*> fields_;
        QPushButton* delete_button_ = nullptr;
    };

    // Makes the field widgets of a row, left to right; the editor adds the "Delete" button.
    using RowBuilder = std::function<QList<QWidget*>(const Row& row)>;

    // `headers` label every column, the "Delete" column included. The editor builds one row per
    // element already in the list.
    RowListEditor(const QStringList& headers, const QString& add_label,
                  const QString& delete_tooltip, ListAccess list, RowBuilder build_row,
                  QWidget* parent = nullptr);
    ~RowListEditor() override;

    std::size_t row_count() const { return rows_.size(); }
    const Row& row(std::size_t i) const { return *rows_.at(i); }
    QPushButton* add_button() const { return add_button_; }
    QGridLayout* grid() const { return grid_; }
    // The grid row of the add button: the row after the last data row.
    int add_button_grid_row() const;

    // The add button's command: a blank element and its row.
    void add_new_row();
    void delete_row(std::size_t index);
    // Enables or disables every row's widgets and the add button together.
    void set_rows_enabled(bool enabled);
    // Space between the last row and the add button, the grid's row spacing included, and below
    // the button.
    void set_add_button_gaps(int above, int below);

signals:
    void rows_changed();

private:
    void add_row_for_last_element();
    void regrid_rows();

    ListAccess list_;
    RowBuilder build_row_;
    QString delete_tooltip_;
    QGridLayout* grid_ = nullptr;
    // Holds the add button in the grid with its gaps around it.
    QWidget* add_button_cell_ = nullptr;
    QPushButton* add_button_ = nullptr;
    int columns_ = 0;
    std::vector<std::unique_ptr<Row>> rows_;
    // Rows deleted while their widgets still wait to be destroyed.
    std::vector<std::unique_ptr<Row>> retired_rows_;
};

// A horizontal slider over a continuous range of doubles, without steps. The value is held
// exactly as set, also outside the range (a retirement age of 78 on a slider from 55 to 75):
// the handle then stands at the nearer end and the value stays until the user moves the handle.
// A move of the handle gives the value of its position, the range divided into
// CONTINUOUS_SLIDER_POSITIONS equal parts.
class ContinuousSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int CONTINUOUS_SLIDER_POSITIONS = 10000;

    ContinuousSlider(double from, double to, QWidget* parent = nullptr);

    double from() const { return from_; }
    double to() const { return to_; }
    double double_value() const { return value_; }
    // Sets the value, moves the handle and announces the change (nothing when it is the same).
    void set_double_value(double value);

signals:
    void double_value_changed(double value);

private:
    int position_of(double value) const;
    void take_handle_position(int position);

    double from_;
    double to_;
    double value_;
    bool placing_handle_ = false;
};

// Resizes a top-level window to `wanted`, or less where the screen's available area (less a
// margin for the window frame) is smaller, and centres it there, so that it opens fully visible
// on a small screen.
void fit_to_screen(QWidget* window, QSize wanted);

// Closes a top-level window on Escape, as a dialog closes.
void close_on_escape(QWidget* window);

} // namespace gui_utils
