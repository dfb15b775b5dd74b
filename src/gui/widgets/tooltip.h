#pragma once

#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

// A hover tip: a small pale-yellow window below the widget, shown after the pointer (or the
// keyboard focus) has stayed on the widget for `delay` milliseconds and closed after `lifetime`
// milliseconds (0: never), when the pointer leaves the widget or the tip, or when the focus
// leaves. One tip at most is shown in the whole program. The tooltip belongs to its widget and
// goes with it; a second tooltip on the same widget replaces the first.
class Tooltip : public QObject {
    Q_OBJECT
public:
    static constexpr int DEFAULT_DELAY_MS = 500;
    static constexpr int DEFAULT_LIFETIME_MS = 6000;

    // Without a font the tip uses the toolkit's default font at 10 points; editors pass Arial 11.
    Tooltip(QWidget* widget, const QString& text, std::optional<QFont> font = std::nullopt,
            int delay = DEFAULT_DELAY_MS, int lifetime = DEFAULT_LIFETIME_MS);
    ~Tooltip() override;

    void schedule();
    void unschedule();
    void show();
    void hide();

    QWidget* widget() const { return widget_; }
    const QString& text() const { return text_; }
    const QFont& font() const { return font_; }
    int delay() const { return delay_; }
    int lifetime() const { return lifetime_; }
    // The tip window while it is shown.
    QLabel* tipwindow() const { return tipwindow_; }

    // The tooltip whose tip is shown, if any.
    static Tooltip* current_tip() { return current_tip_; }
    // The tooltip attached to a widget, if any.
    static Tooltip* of(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    QString text_;
    QFont font_;
    int delay_;
    int lifetime_;
    QTimer show_timer_;
    QTimer auto_close_timer_;
    QPointer<QLabel> tipwindow_;

    static Tooltip* current_tip_;
};
