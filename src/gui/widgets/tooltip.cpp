/*
 * Shows a label window below a widget in answer to the events it filters from that widget. An
 * enter or focus event starts show_timer_, whose timeout calls show(); a leave, focus loss or hide
 * event, or the end of auto_close_timer_, calls hide(), which undoes both the waiting and the
 * showing. current_tip_ is shared by the instances, so show() closes whichever tip is up before it
 * makes its own.
 */
#include "gui/widgets/tooltip.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

Tooltip* Tooltip::current_tip_ = nullptr;

namespace {

QFont default_tip_font() {
    QFont font = QApplication::font();
    font.setPointSize(10);
    return font;
}

// Lines of the tip wrap at this width, inner margins excluded.
constexpr int WRAP_WIDTH = 400;

} // namespace

Tooltip::Tooltip(QWidget* widget, const QString& text, std::optional<QFont> font, int delay,
                 int lifetime)
    : QObject(widget)
    , widget_(widget)
    , text_(text)
    , font_(font ? *font : default_tip_font())
    , delay_(delay)
    , lifetime_(lifetime) {
    // The lookup goes by object name, which this object does not have yet, so what it finds is an
    // earlier tooltip.
    if (Tooltip* earlier = of(widget); earlier != nullptr && earlier != this) {
        delete earlier;
    }
    setObjectName(QStringLiteral("tooltip"));
    show_timer_.setSingleShot(true);
    auto_close_timer_.setSingleShot(true);
    connect(&show_timer_, &QTimer::timeout, this, &Tooltip::show);
    connect(&auto_close_timer_, &QTimer::timeout, this, &Tooltip::hide);
    widget->installEventFilter(this);
}

Tooltip::~Tooltip() {
    // The tip window has no parent to delete it, and current_tip_ must not outlive this object.
    hide();
}

Tooltip* Tooltip::of(const QWidget* widget) {
    return widget->findChild<Tooltip*>(QStringLiteral("tooltip"), Qt::FindDirectChildrenOnly);
}

void Tooltip::schedule() {
    unschedule();
    show_timer_.start(delay_);
}

void Tooltip::unschedule() {
    show_timer_.stop();
}

void Tooltip::show() {
    if (current_tip_ != nullptr) {
        current_tip_->hide();
    }
    if (tipwindow_ || text_.isEmpty()) {
        return;
    }
    auto* tip = new QLabel(text_, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("tooltip_window"));
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setFont(font_);
    tip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tip->setStyleSheet(QStringLiteral("QLabel { background-color: #ffffe0; color: black; "
                                      "border: 1px solid black; padding: 2px 4px; }"));
    tip->setWordWrap(true);
    // Short tips keep their natural width; long ones wrap at the wrap width.
    const int natural = tip->fontMetrics().horizontalAdvance(text_);
    if (natural > WRAP_WIDTH) {
        // The 10 extra pixels are the style's 4 of padding and 1 of border on both sides: 400 + 8
        // + 2 = 410.
        tip->setFixedWidth(WRAP_WIDTH + 2 * 4 + 2);
    }
    tip->adjustSize();
    tip->move(widget_->mapToGlobal(QPoint(20, widget_->height() + 1)));
    tip->installEventFilter(this);
    tipwindow_ = tip;
    tip->show();
    current_tip_ = this;
    if (lifetime_ != 0) {
        auto_close_timer_.start(lifetime_);
    }
}

void Tooltip::hide() {
    unschedule();
    auto_close_timer_.stop();
    if (tipwindow_) {
        QLabel* tip = tipwindow_;
        // Cleared first, and the filter removed, so a Leave event caused by hiding cannot enter
        // hide() again for the same window. deleteLater() lets a handler of the tip's own event
        // finish before the label goes.
        tipwindow_ = nullptr;
        tip->removeEventFilter(this);
        tip->hide();
        tip->deleteLater();
    }
    if (current_tip_ == this) {
        current_tip_ = nullptr;
    }
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::FocusIn:
            schedule();
            break;
        case QEvent::Leave:
        case QEvent::FocusOut:
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    } else if (watched == tipwindow_ && event->type() == QEvent::Leave) {
        hide();
    }
    return QObject::eventFilter(watched, event);
}
