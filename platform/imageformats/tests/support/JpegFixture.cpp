/*
 * Compresses the fixture's samples with libjpeg into memory and returns a copy. Library errors
 * jump back into writeGuarded, which then gives false, and encode frees everything on both paths.
 */
#include "support/JpegFixture.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace {

// Lives on the heap, so what the library stored here is still valid after a longjmp.
struct Writer {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  jmp_buf jump;
  unsigned char* buffer;
  unsigned long size;
};

// The library's default handler ends the process, and error_exit must not return.
void onError(j_common_ptr cinfo) { std::longjmp(static_cast<Writer*>(cinfo->client_data)->jump, 1); }

bool writeGuarded(Writer& w, const JpegFixture& f) {
  if (setjmp(w.jump)) return false;
  jpeg_create_compress(&w.cinfo);
  jpeg_mem_dest(&w.cinfo, &w.buffer, &w.size);
  w.cinfo.image_width = JDIMENSION(f.width);
  w.cinfo.image_height = JDIMENSION(f.height);
  w.cinfo.input_components = f.components;
  w.cinfo.in_color_space = f.components == 1 ? JCS_GRAYSCALE : f.components == 4 ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. Quality, progression and sampling
  // come after, or this call would overwrite them.
  jpeg_set_defaults(&w.cinfo);
  jpeg_set_quality(&w.cinfo, f.quality, TRUE);
  if (f.progressive) jpeg_simple_progression(&w.cinfo);
  if (f.fullChroma)
    for (int i = 0; i < w.cinfo.num_components; ++i)
      w.cinfo.comp_info[i].h_samp_factor = w.cinfo.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&w.cinfo, TRUE);
  while (w.cinfo.next_scanline < w.cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(f.samples.data() + size_t(w.cinfo.next_scanline) * size_t(f.width) * size_t(f.components));
    jpeg_write_scanlines(&w.cinfo, &row, 1);
  }
  jpeg_finish_compress(&w.cinfo);
  return true;
}

}  // namespace

Bytes JpegFixture::encode() const {
  // Zeroed memory gives jpeg_mem_dest a null buffer, so the library allocates one, and lets
  // jpeg_destroy_compress run even when the size check fails before anything is created.
  Writer* w = static_cast<Writer*>(std::calloc(1, sizeof(Writer)));
  w->cinfo.err = jpeg_std_error(&w->errors);
  w->errors.error_exit = onError;
  w->cinfo.client_data = w;
  const bool ok = samples.size() == size_t(width) * size_t(height) * size_t(components) && writeGuarded(*w, *this);
  Bytes out;
  if (ok) out.assign(w->buffer, w->buffer + w->size);
  jpeg_destroy_compress(&w->cinfo);
  std::free(w->buffer);
  std::free(w);
  EXPECT_TRUE(ok) << "libjpeg could not write the fixture";
  return out;
}
