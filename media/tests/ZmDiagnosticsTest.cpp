/*
 * Checks that copying and assigning a report duplicates its texts, so the copies share no text
 * pointers with the original, while the numbers are carried over by value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ZmDiagnostics.h"

namespace {

TEST(ZmDiagnostics, CopiesOwnTheirTexts) {
    ZmDiagnostics report;
    EXPECT_EQ(report.decoderName, nullptr);
    ZmDiagnostics::setText(report.decoderName, "decoder");
    ZmDiagnostics::setText(report.cardName, "card");
    report.decoderVersion = 0x600;
    report.midiCapable = 1;

    ZmDiagnostics copy(report);
    ZmDiagnostics assigned;
    ZmDiagnostics::setText(assigned.cardDescription, "old text, freed by the assignment");
    assigned = report;
    for (const ZmDiagnostics* d : {&copy, &assigned}) {
        ASSERT_NE(d->decoderName, nullptr);
        EXPECT_NE(d->decoderName, report.decoderName);
        EXPECT_STREQ(d->decoderName, "decoder");
        EXPECT_STREQ(d->cardName, "card");
        // Null in the report, so the assignment also clears the text set above.
        EXPECT_EQ(d->cardDescription, nullptr);
        EXPECT_EQ(d->decoderVersion, 0x600);
        EXPECT_EQ(d->midiCapable, 1);
    }
    const ZmDiagnostics& same = assigned;
    // Freeing the old texts before copying would lose them here, as source and target are one.
    assigned = same;
    EXPECT_STREQ(assigned.decoderName, "decoder");
}

}  // namespace
