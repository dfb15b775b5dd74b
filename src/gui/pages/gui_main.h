#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>

class QCheckBox;
class QPushButton;

// The home page: the introduction, the disclaimer and terms of use, and the box that accepts
// them. Until the box is ticked only "File ▾" and "Mode ▾" respond: the main window gates its
// menus by terms_accepted() when it shows the page and by terms_acceptance_changed afterwards.
// The first acceptance is recorded on the Desktop so that later starts find the box ticked.
class MainHomeFrame : public QWidget {
    Q_OBJECT
public:
    // The box starts ticked when the record of an earlier acceptance exists.
    explicit MainHomeFrame(QWidget* parent, const QString& title = QStringLiteral("Home"));

    QCheckBox* agree_box() const { return agree_box_; }
    // Offers the first lesson; it responds once the terms are accepted, like the menus.
    QPushButton* first_lesson_button() const { return first_lesson_button_; }
    bool terms_accepted() const;

    // The box's command: records a first acceptance and announces the new value.
    void _on_agree_changed(bool agreed);

    // Writes the record unless it exists; every failure is ignored.
    static void _record_legal_acceptance_once();
    static bool _legal_acceptance_exists();

signals:
    // The user ticked (true) or cleared (false) the box.
    void terms_acceptance_changed(bool accepted);
    // The user took up the offer of the first lesson.
    void first_lesson_requested();

private:
    QString title_;
    QCheckBox* agree_box_ = nullptr;
    QPushButton* first_lesson_button_ = nullptr;
};

// "Pelmora Data" on the user's Desktop, then "legal_acceptance.log".
std::filesystem::path legal_acceptance_path();

// The introduction and the terms of use shown on the home page.
QString home_introduction_text();
QString terms_of_use_text();
