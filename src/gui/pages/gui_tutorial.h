#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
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

// Opens a document of the "docs" folder in the resource folder with the desktop's viewer. When
// the file is missing or nothing on the desktop can open it, the status line of the window
// holding `origin` says so, names the file's full path and offers a link that opens its folder.
// Returns whether the viewer was started.
bool _open_pdf(const std::string& file_name, QWidget* origin);

// How documents and folders are handed to the desktop: returns whether the opener started, and
// calls `failed_later` when it ends without having opened the document (xdg-open with no viewer
// for the type). The desktop's own unless another is set (tests set one; an empty function gives
// the desktop's back).
using DocumentOpener = std::function<bool(const QUrl& url, std::function<void()> failed_later)>;
void set_document_opener(DocumentOpener opener);

// The page's one-line description, the bordered box, and the frame inside it.
QWidget* build_document_page(QWidget* page, const QString& description);
// A section heading in Arial 12 bold.
QWidget* section_heading(const QString& text, QWidget* parent);
// The document buttons, two per row; each opens its file from the "docs" folder.
QGridLayout* document_grid(const QList<QPair<QString, QString>>& labels_and_files, QWidget* parent);

} // namespace document_pages
