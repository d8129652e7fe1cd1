/*
 * Decodes one JPEG image from memory with libjpeg, to grey or RGB samples of 8 bits. Reading the
 * header installs the callbacks, fixes the output size and colour conversion and estimates the
 * quality; a single pixel pass may follow, either into a whole buffer or row by row to a sink.
 * libjpeg reports fatal errors through a callback that must not return, so the callbacks record
 * the error and long-jump back into whichever guarded method is running. That jump target, the
 * libjpeg structures and the error pointer live together in one state object reached through
 * client_data.
 */
#include "pxlJpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

// Created with value initialisation, so created starts false and the callbacks that are not set
// stay null. libjpeg keeps pointers into this object, so it must stay at one address while the
// decoder lives.
struct pxlJpegDecoder::State {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  jmp_buf jump;
  bool created;
  pxlDecodeError* error;
};

namespace {

using State = pxlJpegDecoder::State;

State* stateOf(j_common_ptr cinfo) { return static_cast<State*>(cinfo->client_data); }

// libjpeg requires that this does not return. The message is formatted before the jump, while
// cinfo still holds its parameters, and the code is sorted into memory, size, unsupported feature
// or, by default, corrupt data.
void onErrorExit(j_common_ptr cinfo) {
  State* s = stateOf(cinfo);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  pxlDecodeOutcome outcome = pxlDecodeCorrupt;
  switch (cinfo->err->msg_code) {
    case JERR_OUT_OF_MEMORY: outcome = pxlDecodeNoMemory; break;
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW: outcome = pxlDecodeTooLarge; break;
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL: outcome = pxlDecodeUnsupported; break;
    default: break;
  }
  s->error->set(outcome, "%s", text);
  std::longjmp(s->jump, 1);
}

// Warnings are counted (libjpeg's own bookkeeping), never printed.
void onEmitMessage(j_common_ptr cinfo, int level) {
  // Negative levels are warnings about damaged data; zero and above are trace messages and are
  // dropped.
  if (level < 0) ++cinfo->err->num_warnings;
}

void onOutputMessage(j_common_ptr) {}

void onInitSource(j_decompress_ptr) {}
void onTermSource(j_decompress_ptr) {}

// All the data is in the buffer from the start: asking for more means it ran out.
boolean onFillInput(j_decompress_ptr cinfo) {
  stateOf(reinterpret_cast<j_common_ptr>(cinfo))->error->set(pxlDecodeTruncated, "the data ends early (truncated)");
  // Leaves through onErrorExit and its jump, so the return below is there only to satisfy the
  // signature.
  ERREXIT(cinfo, JERR_INPUT_EOF);
  return FALSE;
}

void onSkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  // A skip past the end empties the buffer and takes the same way out as running out of data.
  // Skipping exactly what is left is allowed, and the error then comes with the next read.
  if (size_t(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    onFillInput(cinfo);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

// libjpeg calls this repeatedly as it works. It bounds the time spent on a small progressive file
// that declares a huge number of scans, each of which passes over the whole image.
void onProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > pxlJpegDecoder::kMaxScans) {
    State* s = stateOf(cinfo);
    s->error->set(pxlDecodeCorrupt, "more than %d scans", pxlJpegDecoder::kMaxScans);
    std::longjmp(s->jump, 1);
  }
}

// The luminance table of the JPEG standard's example tables, in natural order:
// encoders that take a quality setting scale it.
constexpr unsigned kStandardLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Multiplies two values as fractions of 255, rounded to nearest: 200 and 100 give 20127 / 255 =
// 78. For inputs up to 255 the result stays within 255.
inline unsigned char mul255(unsigned a, unsigned b) { return static_cast<unsigned char>((a * b + 127) / 255); }

}  // namespace

pxlJpegDecoder::pxlJpegDecoder(int64_t maxBytes)
    : state_(new (std::nothrow) State()),
      maxBytes_(maxBytes),
      ready_(false),
      width_(0),
      height_(0),
      channels_(0),
      quality_(0),
      cmyk_(false),
      inverted_(false) {}

pxlJpegDecoder::~pxlJpegDecoder() {
  // created tells whether libjpeg's structure was ever set up; destroying it without that would
  // work on fields that were not initialised.
  if (state_ && state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

int pxlJpegDecoder::warnings() const { return state_ && state_->created ? int(state_->errors.num_warnings) : 0; }

bool pxlJpegDecoder::readHeader(const unsigned char* data, size_t size) {
  if (!state_) {
    error_.set(pxlDecodeNoMemory, "no memory for the decoder");
    return false;
  }
  State& s = *state_;
  // The structure is set up once per decoder, so reading another header takes a new object.
  if (s.created || error_.failed()) return false;
  s.error = &error_;
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8) {
    error_.set(size < 3 ? pxlDecodeTruncated : pxlDecodeCorrupt, "no JPEG start marker");
    return false;
  }
  // The error handlers and client_data go in before jpeg_create_decompress, which can already fail
  // and needs them to report it.
  s.cinfo.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = onErrorExit;
  s.errors.emit_message = onEmitMessage;
  s.errors.output_message = onOutputMessage;
  s.cinfo.client_data = &s;
  s.source.next_input_byte = data;
  s.source.bytes_in_buffer = size;
  s.source.init_source = onInitSource;
  s.source.fill_input_buffer = onFillInput;
  s.source.skip_input_data = onSkipInput;
  s.source.resync_to_restart = jpeg_resync_to_restart;
  s.source.term_source = onTermSource;
  s.progress.progress_monitor = onProgress;
  ready_ = guardedReadHeader();
  return ready_;
}

// Holds the setjmp for the header calls. The jump is valid only while this function is running, so
// guardedDecode has to set its own.
bool pxlJpegDecoder::guardedReadHeader() {
  State& s = *state_;
  if (setjmp(s.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  s.cinfo.mem->max_memory_to_use = long(maxBytes_);
  // jpeg_create_decompress clears the structure except for err and client_data, so the source and
  // the progress monitor can only be attached after it.
  s.cinfo.src = &s.source;
  s.cinfo.progress = &s.progress;
  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) {
    error_.set(pxlDecodeCorrupt, "no image in the data");
    return false;
  }
  switch (s.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      s.cinfo.out_color_space = JCS_GRAYSCALE;
      channels_ = 1;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // libjpeg converts YCCK to CMYK but not to RGB, so the last step is done in guardedDecode.
      // Files with an Adobe marker are taken to store their inks inverted, 255 meaning no ink.
      s.cinfo.out_color_space = JCS_CMYK;
      cmyk_ = true;
      inverted_ = s.cinfo.saw_Adobe_marker != 0;
      channels_ = 3;
      break;
    default:
      s.cinfo.out_color_space = JCS_RGB;
      channels_ = 3;
      break;
  }
  jpeg_calc_output_dimensions(&s.cinfo);
  // CMYK is counted with the 4 samples libjpeg produces, not the 3 delivered: 1000 x 1000 pixels
  // count as 4,000,000 bytes.
  const int64_t components = cmyk_ ? 4 : channels_;
  if (int64_t(s.cinfo.output_width) * int64_t(s.cinfo.output_height) * components > maxBytes_) {
    error_.set(pxlDecodeTooLarge, "%u x %u pixels exceed %lld bytes", unsigned(s.cinfo.output_width),
                unsigned(s.cinfo.output_height), (long long)maxBytes_);
    return false;
  }
  width_ = int(s.cinfo.output_width);
  height_ = int(s.cinfo.output_height);
  estimateQuality();
  return true;
}

// Rebuilds the luminance table for each quality from 1 to 100 and keeps the one with the smallest
// sum of absolute differences from the table in the file. Without a table quality_ stays 0; on a
// tie the lower quality wins.
void pxlJpegDecoder::estimateQuality() {
  const jpeg_decompress_struct& c = state_->cinfo;
  const int slot = c.num_components > 0 && c.comp_info ? c.comp_info[0].quant_tbl_no : 0;
  const JQUANT_TBL* table = slot >= 0 && slot < NUM_QUANT_TBLS ? c.quant_tbl_ptrs[slot] : nullptr;
  if (!table) return;
  unsigned bestError = ~0u;
  for (int q = 1; q <= 100; ++q) {
    // This is libjpeg's own scaling rule. Quality 75 gives scale 50, so the first entry 16 becomes
    // (16 * 50 + 50) / 100 = 8; quality 25 gives scale 200 and 32. At 100 the scale is 0 and the
    // clamp below raises every entry to 1.
    const unsigned scale = q < 50 ? 5000u / unsigned(q) : 200u - 2u * unsigned(q);
    unsigned error = 0;
    for (int i = 0; i < 64; ++i) {
      unsigned v = (kStandardLuminance[i] * scale + 50) / 100;
      v = v < 1 ? 1 : v > 255 ? 255 : v;
      const unsigned actual = table->quantval[i];
      error += actual > v ? actual - v : v - actual;
    }
    if (error < bestError) {
      bestError = error;
      quality_ = q;
    }
  }
}

bool pxlJpegDecoder::decode(unsigned char* pixels, size_t size) {
  if (!ready_) {
    if (!error_.failed()) error_.set(pxlDecodeCorrupt, "no header was read");
    return false;
  }
  // Cleared before anything can fail, since libjpeg's state runs through the image once; even a
  // call with a wrong buffer size uses the decoder up.
  ready_ = false;
  if (!pixels || size != size_t(width_) * size_t(height_) * size_t(channels_)) {
    error_.set(pxlDecodeCorrupt, "the pixel buffer does not fit the image");
    return false;
  }
  return guardedDecode(pixels, nullptr, nullptr);
}

int pxlJpegDecoder::decodeRows(RowSink sink, void* context) {
  if (!ready_) {
    if (!error_.failed()) error_.set(pxlDecodeCorrupt, "no header was read");
    return 0;
  }
  ready_ = false;
  // The answer is 1 or 0 and never -1, so the caller is not sent back to decoding the image whole.
  return guardedDecode(nullptr, sink, context) ? 1 : 0;
}

bool pxlJpegDecoder::guardedDecode(unsigned char* pixels, RowSink sink, void* context) {
  State& s = *state_;
  if (setjmp(s.jump)) return false;
  jpeg_start_decompress(&s.cinfo);
  // The caller's buffer and rowBytes come from the size found with the header, so any other size
  // would put rows in the wrong place.
  if (int(s.cinfo.output_width) != width_ || int(s.cinfo.output_height) != height_) {
    error_.set(pxlDecodeCorrupt, "the image size changed while decoding");
    return false;
  }
  const size_t rowBytes = size_t(width_) * size_t(channels_);
  // CMYK rows go through a row of libjpeg's own pool, and so do the rows handed to a sink;
  // both are freed with the decoder.
  JSAMPARRAY ink =
      cmyk_ ? (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE,
                                            JDIMENSION(width_) * 4, 1)
            : nullptr;
  JSAMPARRAY handed = pixels ? nullptr
                             : (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE,
                                                            JDIMENSION(rowBytes), 1);
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const int y = int(s.cinfo.output_scanline);
    unsigned char* out = pixels ? pixels + size_t(y) * rowBytes : handed[0];
    // CMYK rows are read into the 4-sample ink row because they do not fit the 3-sample output
    // row; others go directly to their destination.
    JSAMPROW row = cmyk_ ? ink[0] : out;
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) {
      error_.set(pxlDecodeCorrupt, "no progress reading rows");
      return false;
    }
    if (!cmyk_) {
      // The row handed over is reused for the next one, so the sink has to take what it needs
      // before it returns.
      if (sink) sink(out, y, context);
      continue;
    }
    const unsigned char* k = ink[0];
    // out moves along the row during the conversion, so its beginning is kept for the sink.
    unsigned char* const start = out;
    for (int x = 0; x < width_; ++x, k += 4, out += 3) {
      // Each colour is the light left by its ink times the light left by black. Inverted samples
      // already hold that light: 255 with black 128 gives 128. Otherwise it is 255 minus the
      // sample: ink 55 without black gives 200.
      if (inverted_) {
        out[0] = mul255(k[0], k[3]);
        out[1] = mul255(k[1], k[3]);
        out[2] = mul255(k[2], k[3]);
      } else {
        out[0] = mul255(255u - k[0], 255u - k[3]);
        out[1] = mul255(255u - k[1], 255u - k[3]);
        out[2] = mul255(255u - k[2], 255u - k[3]);
      }
    }
    if (sink) sink(start, y, context);
  }
  // The decompressor is left as it stands after the last row; the destructor releases it together
  // with the pooled rows.
  return true;
}
