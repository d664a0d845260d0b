#include "spreadsheet/textlayouts.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace perechen {
namespace {

// Texts drawn from their cached layout land on the same pixels as
// QPainter::drawText puts them, whatever the alignment, line breaks,
// wrapping, trailing blanks, font or the painter's transform (the pages
// scale, and the margin strip's texts are turned); drawn again from the
// cache too.
TEST(TextLayouts, DrawWhereDrawTextDraws)
{
    struct Transform {
        const char *name;
        QTransform matrix;
    };
    QTransform turned;
    turned.translate(40, 380).rotate(-90);
    const Transform transforms[] = {
        {"plain", QTransform()},
        {"scaled", QTransform::fromScale(600.0 / 72 / 4, 600.0 / 72 / 4)},
        {"turned", turned},
    };
    QFont italic(QStringLiteral("Liberation Sans"));
    italic.setItalic(true);
    italic.setPointSizeF(11);
    QFont bold(QStringLiteral("Liberation Serif"));
    bold.setBold(true);
    bold.setPointSizeF(14);
    const QFont fonts[] = {italic, bold};
    const QString texts[] = {
        QStringLiteral("R1"),
        QStringLiteral("Резистор 0805 10 кОм ± 5%"),
        QStringLiteral("Поз.\nобозна-\nчение"),
        QStringLiteral("ends in blanks   "),
        QStringLiteral("a name long enough to be wrapped onto a second line in its box"),
        QStringLiteral("line\r\nfeed"),
    };
    const int horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const int vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    const QRectF box(13.25, 21.5, 170.5, 61.75);

    int compared = 0;
    for (const Transform &t : transforms) {
        for (int f = 0; f < 2; ++f) {
            TextLayouts layouts;
            for (const QString &text : texts) {
                for (const int wrap : {0, int(Qt::TextWordWrap)}) {
                    for (const int h : horizontal) {
                        for (const int v : vertical) {
                            const int flags = h | v | wrap | Qt::TextDontClip;
                            QImage reference(400, 400, QImage::Format_ARGB32_Premultiplied);
                            QImage cached = reference;
                            for (QImage *image : {&reference, &cached}) {
                                image->fill(Qt::white);
                                QPainter p(image);
                                p.setRenderHint(QPainter::TextAntialiasing);
                                p.setTransform(t.matrix);
                                p.setFont(fonts[f]);
                                if (image == &reference)
                                    p.drawText(box, flags, text);
                                else
                                    layouts.draw(p, f, box, flags, text);
                            }
                            ASSERT_EQ(cached, reference) << t.name << ", font " << f << ", flags " << flags << ": "
                                                         << text.toStdString();
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 3 * 2 * 6 * 2 * 3 * 3);
}

TEST(TextLayouts, FitsTellsTheTextsThatStayInsideTheirBox)
{
    QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&device);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(12);
    p.setFont(font);
    TextLayouts layouts;
    const QString one = QStringLiteral("Конденсатор");
    const QString three = QStringLiteral("Поз.\nобозна-\nчение");
    const QRectF exact = p.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, one);
    const QRectF tall = p.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, three);
    EXPECT_TRUE(layouts.fits(p, font, 0, QRectF(0, 0, exact.width() + 0.5, exact.height() + 0.5), one));
    EXPECT_FALSE(layouts.fits(p, font, 0, QRectF(0, 0, exact.width() - 0.5, exact.height() + 0.5), one));
    EXPECT_FALSE(layouts.fits(p, font, 0, QRectF(0, 0, exact.width() + 0.5, exact.height() - 0.5), one));
    EXPECT_TRUE(layouts.fits(p, font, 0, QRectF(0, 0, tall.width() + 0.5, tall.height() + 0.5), three));
    EXPECT_FALSE(layouts.fits(p, font, 0, QRectF(0, 0, tall.width() + 0.5, tall.height() - 0.5), three));
}

} // namespace
} // namespace perechen
