/*
 * Checks that PhotoAlbum::saveImage writes each picture as a new PNG under the album folder, and
 * signals success through an empty error. With no picture, or with photo access denied, it gives
 * an error and writes nothing. The save helper runs the loop until idle, so the callback has fired
 * before the result is read.
 */
#include "platform/media/photo_album.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::Image;
using platform::PhotoAlbum;
using platform::PhotoAuthorization;

namespace {

// This is 4 by 4 RGBA with red and alpha at 255 and the rest zero, so every pixel is opaque red.
std::shared_ptr<Image> redSquare() {
    std::vector<std::uint8_t> rgba(4 * 4 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 3] = 255;
    return std::make_shared<Image>(4, 4, std::move(rgba));
}

struct PhotoAlbumTest : ::testing::Test {
    testsupport::TestEnv env;
    // Authorization is process-wide, so it is put back for the tests that follow.
    ~PhotoAlbumTest() override { PhotoAlbum::setAuthorizationStatus(PhotoAuthorization::Authorized); }

    // The outer optional is empty if the callback never ran; the inner one holds the error, if
    // any.
    std::optional<std::optional<std::string>> save(const std::shared_ptr<Image>& image) {
        std::optional<std::optional<std::string>> result;
        PhotoAlbum::saveImage(image, [&](const std::optional<std::string>& error) { result = error; });
        env.loop().runUntilIdle();
        return result;
    }
};

}  // namespace

TEST_F(PhotoAlbumTest, ASavedPictureIsANewPngFileInTheAlbumFolder) {
    auto first = save(redSquare());
    auto firstPath = PhotoAlbum::lastSavedPath();
    auto second = save(redSquare());

    ASSERT_TRUE(first && second);
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    ASSERT_TRUE(firstPath);
    EXPECT_NE(*firstPath, *PhotoAlbum::lastSavedPath()) << "a second save never overwrites the first";
    // Two parent steps: each saved file sits one folder below home/pictures.
    EXPECT_EQ(std::filesystem::path(*firstPath).parent_path().parent_path(), env.home() + "/pictures");
    auto back = Image::fromFile(*firstPath);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 4);
    EXPECT_EQ(back->rgba()[0], 255);
}

TEST_F(PhotoAlbumTest, WithoutAccessOrAPictureNothingIsWrittenAndTheCallerHearsWhy) {
    auto before = PhotoAlbum::lastSavedPath();
    auto none = save(nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(*none);

    PhotoAlbum::setAuthorizationStatus(PhotoAuthorization::Denied);
    auto denied = save(redSquare());
    ASSERT_TRUE(denied);
    EXPECT_TRUE(*denied);
    EXPECT_EQ(PhotoAlbum::lastSavedPath(), before);
    // A refused save does not even create the album folder.
    EXPECT_FALSE(std::filesystem::exists(PhotoAlbum::directory()));
}
