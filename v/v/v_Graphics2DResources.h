#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <Poco/Logger.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace v {

class TextureAtlas;

// One rendered glyph of one font and pixel size. Lengths are in device pixels.
struct Graphics2DGlyph {
    // The bitmap in the atlas as texture coordinates: left, right, top, bottom.
    float uMin = 0.0f;
    float uMax = 0.0f;
    float vMin = 0.0f;
    float vMax = 0.0f;
    // Whole pixels.
    float advanceX = 0.0f;
    float advanceY = 0.0f;
    // Top-left pixel of the bitmap in the atlas.
    int atlasX = 0;
    int atlasY = 0;
    int width = 0;
    int height = 0;
    // From the pen to the bitmap's left column, from the baseline up to its top row.
    int bearingX = 0;
    int bearingY = 0;
};

// One pixel size of one font: its metrics and rendered glyphs.
struct Graphics2DFontSize {
    float lineHeight = 0.0f;
    float lineGap = 0.0f;
    float ascender = 0.0f;
    float descender = 0.0f;
    std::unordered_map<uint32_t, Graphics2DGlyph> glyphs;
};

// One opened face with its per-size glyph caches.
class Graphics2DFont {
public:
    Graphics2DFont(FT_Face face, int id);
    ~Graphics2DFont();

    Graphics2DFont(const Graphics2DFont&) = delete;
    Graphics2DFont& operator=(const Graphics2DFont&) = delete;

    // Sets the face's pixel size when it differs from the current one.
    void SetPixelSize(int pixelSize);

    FT_Face GetFace() const { return face; }
    int GetId() const { return id; }
    int GetCurrentPixelSize() const { return currentPixelSize; }
    bool IsFixedWidth() const { return fixedWidth; }

    FT_Face face;
    int currentPixelSize = -1;
    int id;
    bool fixedWidth;
    std::map<int, Graphics2DFontSize*> sizes;
};

// A small one-byte-per-pixel image kept in the glyph atlas.
struct Graphics2DAtlasImage {
    int id = -1;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float uMin = 0.0f;
    float uMax = 0.0f;
    float vMin = 0.0f;
    float vMax = 0.0f;
};

// The process-wide store of fonts and rendered glyphs for 2D drawing, with the one glyph atlas.
// Font ids and image ids both start at 1; -1 is none. Main thread only, except GetInstance.
class Graphics2DResources {
public:
    // The built-in font's name; it is always font id 1.
    static const char* const kInternalFontName;

    // The singleton; the first call needs a current render context (the white block is uploaded).
    static Graphics2DResources* GetInstance();

    Graphics2DResources();
    ~Graphics2DResources();

    Graphics2DResources(const Graphics2DResources&) = delete;
    Graphics2DResources& operator=(const Graphics2DResources&) = delete;

    void InitFontSystem();
    void InitRenderResources();

    // The block must stay valid and unchanged while the font exists.
    int OpenFontFromMemory(const std::string& name, const void* data, std::size_t size);
    int OpenFontFile(const std::string& path);
    Graphics2DFont* FindFont(int id) const;

    bool HasGlyph(Graphics2DFont* font, uint32_t codePoint) const;
    // Valid until the next ClearGlyphCache, which any GetGlyph may trigger.
    Graphics2DFontSize* GetFontSize(Graphics2DFont* font, int pixelSize);
    Graphics2DGlyph* GetGlyph(Graphics2DFont* font, int pixelSize, uint32_t codePoint);
    void ClearGlyphCache();

    int AddAtlasImage(const void* pixels, int width, int height);
    const Graphics2DAtlasImage* FindAtlasImage(int id) const;

    TextureAtlas* GetAtlas() const { return atlas; }
    float GetWhiteU() const { return whiteUV[0]; }
    float GetWhiteV() const { return whiteUV[1]; }

    // The largest pixel size text markup may ask for: a quarter of the atlas side.
    int GetMaxTextPixelSize() const;

    int nextImageId = 1;
    std::map<int, Graphics2DAtlasImage> atlasImages;
    FT_Library library = nullptr;
    int nextFontId = 1;
    std::map<std::string, int> fontIds;
    std::map<int, Graphics2DFont*> fonts;
    TextureAtlas* atlas = nullptr;
    float whiteUV[2] = {0.0f, 0.0f};
    Poco::Logger& logger;

private:
    int AddFace(const std::string& name, FT_Face face);
    void AddWhiteBlock();
};

} // namespace v
