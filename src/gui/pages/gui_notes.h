#pragma once

#include <QString>
#include <QWidget>

// "Home ▾" → "Notes": a button that opens the frequently asked questions.
class NotesFrame : public QWidget {
    Q_OBJECT
public:
    // The title is not displayed.
    explicit NotesFrame(QWidget* parent = nullptr, const QString& title = QStringLiteral("Notes"));
};
