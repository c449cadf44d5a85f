/*
 * Checks that the default export path keeps the directory, drops the extension of the base name
 * and appends -nobg.png, or -mask.png when the second argument is true.
 */
#include <gtest/gtest.h>

#include "engine/export_name.h"

TEST(DefaultExportName, ReplacesTheExtensionOfTheBaseNameOnly) {
    struct Case { const wchar_t* in; const wchar_t* out; };
    // Either slash ends the directory, so the dot in my.folder is kept. Only the last dot counts:
    // x.tar.gz becomes x.tar, and .png leaves an empty base name.
    const Case cases[] = {
        {L"C:\\pics\\cat.jpg", L"C:\\pics\\cat-nobg.png"},
        {L"C:\\pics\\photo.final.jpg", L"C:\\pics\\photo.final-nobg.png"},
        {L"C:\\pics\\scan", L"C:\\pics\\scan-nobg.png"},
        {L"C:/pics/cat.png", L"C:/pics/cat-nobg.png"},
        {L"C:\\my.folder\\image", L"C:\\my.folder\\image-nobg.png"},
        {L"C:\\pics\\.png", L"C:\\pics\\-nobg.png"},
        {L"cat.jpg", L"cat-nobg.png"},
        {L"/home/u/dir.d/mixed\\x.tar.gz", L"/home/u/dir.d/mixed\\x.tar-nobg.png"},
        {L"", L"-nobg.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultExportName(c.in), c.out);
}

TEST(DefaultExportName, AMaskTakesItsOwnSuffix) {
    EXPECT_EQ(DefaultExportName(L"C:\\pics\\photo.final.jpg", true), L"C:\\pics\\photo.final-mask.png");
    EXPECT_EQ(DefaultExportName(L"scan", true), L"scan-mask.png");
}
