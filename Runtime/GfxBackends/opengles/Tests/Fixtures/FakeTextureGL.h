/*
 * Stands in for the driver by filling a GLApi's function table with static functions. Install
 * clears the records, sets the table entries and builds the format tables; after that, texture
 * work done through the api lands here. The image functions all pass through Image, which notes
 * the call and then touches its data, while page commitments get a list of their own. A test sets
 * the answers it wants, runs the api and inspects the two lists. All of this state is shared by
 * the whole process.
 */
#pragma once
// A fake GL driver for the texture paths of GLApi: names, bindings and parameters are accepted,
// every image call reads the bytes it is given (so AddressSanitizer sees a read past the data)
// and is recorded, and the sparse-texture queries answer a tile size of the test's choice.
// Built on a GLApi of its own capability records, with the format tables of a desktop level.
//
// Threads: one test thread.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix::test
{
// GL entry points are plain function pointers with no place for an object, so everything they
// reach has to be static.
struct FakeTextureGL
{
    // The layer offset and depth of the GL call are dropped, so commitments that differ just in
    // layer look the same here.
    struct Commitment
    {
        int level, x, y, width, height;
        bool commit;
    };
    // Calls for a whole image have offsets of 0, and 2D calls have z 0 and depth 1. The data
    // pointer is kept without a copy: it can be compared later, but the memory behind it may be
    // gone by then.
    struct ImageCall
    {
        int level, x, y, z, width, height, depth;
        const void* data;
        uint64_t bytes;
    };

    // The answers of the driver.
    static inline int tileWidth = 128;
    static inline int tileHeight = 128;
    static inline int sparseLevels = 0;
    // How many bytes an uncompressed image call reads, given its sizes (the test knows the format).
    static inline GraphicsFormat uncompressedFormat = kFormatRGBA8_UNorm;

    static inline std::vector<Commitment> commitments;
    static inline std::vector<ImageCall> images;
    // Starts at 1 because GL reserves texture name 0.
    static inline GLuint nextName = 1;
    // Gives the bytes loaded by Read a use; its value means nothing, and Reset leaves it alone.
    static inline uint64_t checksum = 0;

    // Clears the records but not the answers: tile size, sparse levels and uncompressed format
    // keep what the previous test gave them.
    static void Reset()
    {
        commitments.clear();
        images.clear();
        nextName = 1;
    }
    // Touches every 61st byte and then the last one, which keeps large images cheap and still
    // catches a size that is one byte too long. For 100 bytes it reads offsets 0, 61 and 99.
    static void Read(const void* data, uint64_t bytes)
    {
        if (data == nullptr)
            return;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (uint64_t i = 0; i < bytes; i += 61)
            checksum += p[i];
        if (bytes > 0)
            checksum += p[bytes - 1];
    }
    static void Image(int level, int x, int y, int z, int width, int height, int depth, const void* data, uint64_t bytes)
    {
        images.push_back({level, x, y, z, width, height, depth, data, bytes});
        Read(data, bytes);
    }
    // The fakes ignore the GL format and type, so the size is right just when uncompressedFormat
    // matches what the test uploads.
    static uint64_t Uncompressed(int width, int height, int depth) { return ComputeVolumeSize(width, height, depth, uncompressedFormat); }

    // Names count upwards and deleted ones are not handed out again until Reset.
    static void GenTextures(GLsizei count, GLuint* names)
    {
        for (GLsizei i = 0; i < count; ++i)
            names[i] = nextName++;
    }
    static void Ignore1(GLenum) {}
    static void Ignore2(GLenum, GLuint) {}
    static void IgnoreParameter(GLenum, GLenum, GLint) {}
    static void IgnoreParameterf(GLenum, GLenum, GLfloat) {}
    static void IgnoreDelete(GLsizei, const GLuint*) {}
    static void IgnoreStorage2D(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}
    static void IgnoreStorage3D(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLsizei) {}
    // Any other parameter reads as 0.
    static void GetTexParameter(GLenum, GLenum name, GLint* value) { *value = name == 0x91AA /* GL_NUM_SPARSE_LEVELS_ARB */ ? sparseLevels : 0; }
    // Every query but the one for the page width is answered with the tile height, and one value
    // is written whatever count was asked for.
    static void GetInternalformat(GLenum, GLenum, GLenum name, GLsizei, GLint* value)
    {
        *value = name == 0x9195 /* GL_VIRTUAL_PAGE_SIZE_X_ARB */ ? tileWidth : tileHeight;
    }
    static void PageCommitment(GLenum, GLint level, GLint x, GLint y, GLint, GLsizei width, GLsizei height, GLsizei, GLboolean commit)
    {
        commitments.push_back({level, x, y, width, height, commit != 0});
    }
    // GL allows null data here, which allocates the level without filling it; it is recorded with
    // 0 bytes.
    static void TexImage2D(GLenum, GLint level, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const void* data)
    {
        Image(level, 0, 0, 0, w, h, 1, data, data != nullptr ? Uncompressed(w, h, 1) : 0);
    }
    static void TexImage3D(GLenum, GLint level, GLint, GLsizei w, GLsizei h, GLsizei d, GLint, GLenum, GLenum, const void* data)
    {
        Image(level, 0, 0, 0, w, h, d, data, data != nullptr ? Uncompressed(w, h, d) : 0);
    }
    // Unlike the whole-image calls, this records the computed size even for null data, which Read
    // then skips.
    static void TexSubImage2D(GLenum, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, const void* data)
    {
        Image(level, x, y, 0, w, h, 1, data, Uncompressed(w, h, 1));
    }
    static void TexSubImage3D(GLenum, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum, GLenum, const void* data)
    {
        Image(level, x, y, z, w, h, d, data, Uncompressed(w, h, d));
    }
    // The byte count is the caller's own size argument, so one that exceeds the buffer shows up as
    // a read past its end. It is not checked against the width and height.
    static void CompressedImage2D(GLenum, GLint level, GLenum, GLsizei w, GLsizei h, GLint, GLsizei size, const void* data)
    {
        Image(level, 0, 0, 0, w, h, 1, data, data != nullptr ? uint64_t(size) : 0);
    }
    static void CompressedImage3D(GLenum, GLint level, GLenum, GLsizei w, GLsizei h, GLsizei d, GLint, GLsizei size, const void* data)
    {
        Image(level, 0, 0, 0, w, h, d, data, data != nullptr ? uint64_t(size) : 0);
    }
    static void CompressedSubImage2D(GLenum, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLsizei size, const void* data)
    {
        Image(level, x, y, 0, w, h, 1, data, uint64_t(size));
    }
    static void CompressedSubImage3D(GLenum, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum, GLsizei size,
                                     const void* data)
    {
        Image(level, x, y, z, w, h, d, data, uint64_t(size));
    }

    // Fills the texture slots of the api's table with the fakes, at a desktop level.
    static void Install(GLApi& api, GraphicsCapabilitiesGL& glCaps)
    {
        Reset();
        GLFunctions& gl = api.gl;
        gl.glGenTextures = &GenTextures;
        gl.glDeleteTextures = &IgnoreDelete;
        gl.glActiveTexture = &Ignore1;
        gl.glBindTexture = &Ignore2;
        gl.glBindSampler = [](GLuint, GLuint) {};
        gl.glTexParameteri = &IgnoreParameter;
        gl.glTexParameterf = &IgnoreParameterf;
        gl.glGetTexParameteriv = &GetTexParameter;
        gl.glGetInternalformativ = &GetInternalformat;
        gl.glTexStorage2D = &IgnoreStorage2D;
        gl.glTexStorage3D = &IgnoreStorage3D;
        gl.glTexPageCommitmentARB = &PageCommitment;
        gl.glGenerateMipmap = &Ignore1;
        gl.glTexImage2D = &TexImage2D;
        gl.glTexImage3D = &TexImage3D;
        gl.glTexSubImage2D = &TexSubImage2D;
        gl.glTexSubImage3D = &TexSubImage3D;
        gl.glCompressedTexImage2D = &CompressedImage2D;
        gl.glCompressedTexImage3D = &CompressedImage3D;
        gl.glCompressedTexSubImage2D = &CompressedSubImage2D;
        gl.glCompressedTexSubImage3D = &CompressedSubImage3D;
        // InitFormatTables is handed these capabilities, so both flags are set before it runs.
        glCaps.hasTextureStorage = true;
        glCaps.hasTextureSwizzle = false;
        api.InitFormatTables(glCaps, kGLContextLevelCore45);
    }
};
} // namespace morix::test
