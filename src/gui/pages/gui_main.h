#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>

class PortfolioSimulatorGUI;
class QCheckBox;

// The home page: the introduction, the disclaimer and terms of use, and the box that accepts
// them. Until the box is ticked only "File ▾" and "Mode ▾" respond. The first acceptance is
// recorded on the Desktop so that later starts find the box ticked.
class MainHomeFrame : public QWidget {
    Q_OBJECT
public:
    // Without a main window the page gates nothing.
    MainHomeFrame(QWidget* parent, const QString& title = QStringLiteral("Home"),
                  PortfolioSimulatorGUI* parent_gui = nullptr);

    QCheckBox* agree_box() const { return agree_box_; }

    void _on_agree_changed(bool agreed);
    void _update_run_buttons(bool enabled);
    void _update_nav_buttons(bool enabled);

    // Writes the record unless it exists; every failure is ignored.
    static void _record_legal_acceptance_once();
    static bool _legal_acceptance_exists();

private:
    QString title_;
    PortfolioSimulatorGUI* parent_gui_;
    QCheckBox* agree_box_ = nullptr;
};

// "Pelmora Data" on the user's Desktop, then "legal_acceptance.log".
std::filesystem::path legal_acceptance_path();

// The introduction and the terms of use shown on the home page.
QString home_introduction_text();
QString terms_of_use_text();
