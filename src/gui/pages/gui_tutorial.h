#pragma once

#include <QString>
#include <QWidget>
#include <string>

class QGridLayout;

// "Home ▾" → "Tutorials": a getting-started checklist and buttons that open the two guides.
class TutorialFrame : public QWidget {
    Q_OBJECT
public:
    // The title is not displayed.
    explicit TutorialFrame(QWidget* parent = nullptr,
                           const QString& title = QStringLiteral("Tutorials"));
};

// The look both document pages share.
namespace document_pages {

inline constexpr int BTN_WIDTH = 26; // characters

// Opens a document of the "docs" folder in the resource folder with the system's viewer. The
// viewer's answer is not waited for, and a missing file shows nothing in the window.
void _open_pdf(const std::string& file_name);

// The page's one-line description, the bordered box, and the frame inside it.
QWidget* build_document_page(QWidget* page, const QString& description);
// A section heading in Arial 12 bold.
QWidget* section_heading(const QString& text, QWidget* parent);
// The document buttons, two per row; each opens its file from the "docs" folder.
QGridLayout* document_grid(const QList<QPair<QString, QString>>& labels_and_files, QWidget* parent);

} // namespace document_pages
