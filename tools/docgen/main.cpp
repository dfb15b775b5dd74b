// pelmora-docgen: renders one of the user documents that ship with Pelmora from its Markdown
// source to a PDF file. It runs at build time, so it needs no display.
//
//   pelmora-docgen INPUT.md OUTPUT.pdf
//
// The first level-1 heading of the source is the document's title: it becomes the title block
// "Pelmora — <title>" on the first page and the running header of the pages after it.

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The tax model is the US one, so the documents are laid out for US Letter paper.
constexpr int kDpi = 300;
constexpr double kSideMarginPt = 64.0;
constexpr double kBodyTopPt = 74.0;
constexpr double kBodyBottomMarginPt = 70.0;
constexpr double kHeaderBaselinePt = 44.0;
constexpr double kFooterBaselinePt = 38.0;
// A heading with less room than this below it on its page moves to the next page, so that a
// heading never ends a page on its own.
constexpr double kHeadingKeepPt = 64.0;

const QString kSerif = QStringLiteral("Liberation Serif");
const QString kSans = QStringLiteral("Liberation Sans");
constexpr double kBodyPt = 10.5;
constexpr double kTablePt = 9.5;

const QColor kHeadingColor(0x1f, 0x3a, 0x5f);
const QColor kMutedColor(0x5a, 0x67, 0x78);
const QColor kRuleColor(0x9a, 0xa8, 0xb8);
const QColor kTableHeaderFill(0xe6, 0xec, 0xf3);

// Page geometry is in device pixels; lengths inside text formats (margins, padding, borders) are
// in the layout's 96-per-inch units, which it scales to the device itself.
double device_px(double points) {
    return points * kDpi / 72.0;
}
double format_units(double points) {
    return points * 96.0 / 72.0;
}

double heading_size(int level) {
    switch (level) {
    case 1:
        return 17.0;
    case 2:
        return 14.0;
    case 3:
        return 12.0;
    default:
        return 11.0;
    }
}

struct FragmentStyle {
    int position;
    int length;
    QTextCharFormat format;
};

QTextCharFormat styled_char_format(QTextCharFormat format, int heading_level, bool in_table,
                                   bool table_header) {
    // The importer scales headings relatively; explicit sizes below replace that.
    format.clearProperty(QTextFormat::FontSizeAdjustment);
    if (heading_level > 0) {
        format.setFontFamilies(QStringList{kSans});
        format.setFontPointSize(heading_size(heading_level));
        format.setFontWeight(QFont::Bold);
        format.setForeground(kHeadingColor);
    } else if (in_table) {
        format.setFontFamilies(QStringList{kSans});
        format.setFontPointSize(kTablePt);
        if (table_header) {
            format.setFontWeight(QFont::Bold);
        }
    }
    return format;
}

bool in_table_header(const QTextCursor& cursor) {
    const QTextTable* table = cursor.currentTable();
    return table != nullptr && table->cellAt(cursor).row() == 0;
}

void style_tables(QTextFrame* frame) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(format_units(0.6));
            format.setBorderBrush(kRuleColor);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(format_units(3.5));
            format.setCellSpacing(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            // A repeated header row would be drawn over the text that follows a table ending
            // exactly at the foot of a page.
            format.setHeaderRowCount(0);
            format.setTopMargin(format_units(4));
            format.setBottomMargin(format_units(8));
            table->setFormat(format);
            // With collapsed borders the grid lines come from the cells.
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    QTextTableCell cell = table->cellAt(row, column);
                    QTextTableCellFormat cell_format = cell.format().toTableCellFormat();
                    cell_format.setBorder(format_units(0.6));
                    cell_format.setBorderBrush(kRuleColor);
                    cell_format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    if (row == 0) {
                        cell_format.setBackground(kTableHeaderFill);
                    }
                    cell.setFormat(cell_format);
                }
            }
        }
        style_tables(child);
    }
}

void style_blocks(QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        const int level = block.blockFormat().headingLevel();
        const bool in_table = cursor.currentTable() != nullptr;
        const bool header = in_table && in_table_header(cursor);

        QTextBlockFormat format = block.blockFormat();
        if (level > 0) {
            format.setTopMargin(format_units(level <= 2 ? 15.0 : 10.0));
            format.setBottomMargin(format_units(5.0));
            format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
        } else if (in_table) {
            format.setTopMargin(0);
            format.setBottomMargin(0);
            format.setLineHeight(110, QTextBlockFormat::ProportionalHeight);
        } else if (block.textList() != nullptr) {
            const bool last_item = block.next().textList() != block.textList();
            format.setTopMargin(0);
            format.setBottomMargin(format_units(last_item ? 6.5 : 2.5));
            format.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
        } else {
            format.setTopMargin(0);
            format.setBottomMargin(format_units(6.5));
            format.setLineHeight(118, QTextBlockFormat::ProportionalHeight);
        }
        cursor.setBlockFormat(format);

        // Collected first: changing a fragment's format can merge it with its neighbours.
        std::vector<FragmentStyle> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            fragments.push_back(
                {fragment.position(), fragment.length(),
                 styled_char_format(fragment.charFormat(), level, in_table, header)});
        }
        for (const FragmentStyle& fragment : fragments) {
            QTextCursor range(&doc);
            range.setPosition(fragment.position);
            range.setPosition(fragment.position + fragment.length, QTextCursor::KeepAnchor);
            range.setCharFormat(fragment.format);
        }
    }
}

// Replaces the first level-1 heading by the title block and returns the heading's text.
QString make_title_block(QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1) {
            continue;
        }
        const QString title = block.text();
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();

        QTextBlockFormat title_format;
        title_format.setBottomMargin(format_units(4));
        cursor.setBlockFormat(title_format);
        QTextCharFormat title_chars;
        title_chars.setFontFamilies(QStringList{kSans});
        title_chars.setFontPointSize(24);
        title_chars.setFontWeight(QFont::Bold);
        title_chars.setForeground(kHeadingColor);
        cursor.insertText(QStringLiteral("Pelmora — ") + title, title_chars);

        QTextBlockFormat rule;
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 100));
        rule.setBottomMargin(format_units(10));
        QTextCharFormat rule_chars;
        rule_chars.setFontPointSize(4);
        cursor.insertBlock(rule, rule_chars);
        return title;
    }
    return QStringLiteral("Documentation");
}

void break_page_before(const QTextBlock& block) {
    QTextBlockFormat format = block.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    format.setTopMargin(0);
    QTextCursor(block).setBlockFormat(format);
}

void break_page_before(QTextTable* table) {
    QTextTableFormat format = table->format();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    table->setFormat(format);
}

// Starts a new page before a heading that would stand at the foot of a page, and before a table
// that fits on one page but would be split. A heading right above such a table moves with it.
void keep_together(QTextDocument& doc, double page_height) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const auto page_top = [page_height](double y) {
        return std::floor(y / page_height) * page_height;
    };
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextTable* table = QTextCursor(block).currentTable();
        bool changed = false;
        if (table != nullptr) {
            if (block.position() != table->cellAt(0, 0).firstPosition()) {
                continue;
            }
            const QRectF rect = layout->frameBoundingRect(table);
            const bool split = page_top(rect.top()) != page_top(rect.bottom() - 1);
            if (split && rect.height() < page_height * 0.7) {
                const QTextBlock before = doc.findBlock(table->firstPosition() - 1);
                if (before.blockFormat().headingLevel() > 0) {
                    break_page_before(before);
                } else {
                    break_page_before(table);
                }
                changed = true;
            }
        } else if (block.blockFormat().headingLevel() > 0) {
            const QRectF rect = layout->blockBoundingRect(block);
            const double top = page_top(rect.top());
            const double room_below = top + page_height - rect.bottom();
            if (rect.top() - top > device_px(20) && room_below < device_px(kHeadingKeepPt)) {
                break_page_before(block);
                changed = true;
            }
        }
        if (changed) {
            // The layout only mends the changed part of a paginated document; lay it all out
            // again before measuring what follows.
            doc.setPageSize(doc.pageSize());
            doc.pageCount();
        }
    }
}

void draw_page_frame(QPainter& painter, const QString& title, int page, int page_count,
                     double width, double height) {
    const double left = device_px(kSideMarginPt);
    const double right = width - device_px(kSideMarginPt);
    painter.save();
    painter.setPen(kMutedColor);
    painter.setFont(QFont(kSans, 8));
    if (page > 0) {
        const double baseline = device_px(kHeaderBaselinePt);
        painter.drawText(QPointF(left, baseline), QStringLiteral("Pelmora — ") + title);
        painter.setPen(QPen(kRuleColor, device_px(0.5)));
        painter.drawLine(QPointF(left, baseline + device_px(5)),
                         QPointF(right, baseline + device_px(5)));
        painter.setPen(kMutedColor);
    }
    const QString footer = QStringLiteral("Page %1 of %2").arg(page + 1).arg(page_count);
    const QRectF footer_box(left, height - device_px(kFooterBaselinePt) - device_px(10),
                            right - left, device_px(12));
    painter.drawText(footer_box, Qt::AlignHCenter | Qt::AlignBottom, footer);
    painter.restore();
}

int render(const QString& input, const QString& output) {
    QFile source(input);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "pelmora-docgen: cannot read %s\n", qPrintable(input));
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());

    QPdfWriter writer(output);
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Pelmora"));

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    QFont body_font(kSerif);
    body_font.setPointSizeF(kBodyPt);
    doc.setDefaultFont(body_font);
    doc.setDocumentMargin(0);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    style_tables(doc.rootFrame());
    style_blocks(doc);
    const QString title = make_title_block(doc);
    writer.setTitle(QStringLiteral("Pelmora — ") + title);

    const double width = writer.width();
    const double height = writer.height();
    const double body_width = width - 2 * device_px(kSideMarginPt);
    const double body_height = height - device_px(kBodyTopPt) - device_px(kBodyBottomMarginPt);
    doc.setPageSize(QSizeF(body_width, body_height));
    keep_together(doc, body_height);

    QPainter painter;
    if (!painter.begin(&writer)) {
        std::fprintf(stderr, "pelmora-docgen: cannot write %s\n", qPrintable(output));
        return 1;
    }
    const int page_count = doc.pageCount();
    for (int page = 0; page < page_count; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        draw_page_frame(painter, title, page, page_count, width, height);
        painter.save();
        const QRectF clip(0, page * body_height, body_width, body_height);
        painter.translate(device_px(kSideMarginPt), device_px(kBodyTopPt) - clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The documents are built on machines without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: pelmora-docgen INPUT.md OUTPUT.pdf\n");
        return 2;
    }
    return render(args.at(1), args.at(2));
}
