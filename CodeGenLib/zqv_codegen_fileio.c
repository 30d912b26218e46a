/*
 * Run-time file I/O of generated programs: ".zqvdat" variable files.
 * See zqv_codegen_fileio.h for the layout.
 */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200112L
#endif

#include "zqv_codegen_fileio.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
/* Saves matrices to variable files and loads them back, reads and writes single elements as
   doubles, and answers queries about files. Saving and loading wrap the caller's type code,
   extents, capacities and data in a ZQV_matrix_t, write or check a fixed-size header, then move
   the elements in one block where they lie together, or else slice by slice through ZQV_submatrix.
   File names arrive as matrices too and become C strings in ZQV_getString. A failed save or load
   prints a message and ends through ZQV_EXIT, so its caller gets no error code. */
#define ZQV_STAT _stat
#define ZQV_STAT_T struct _stat
#else
#define ZQV_STAT stat
#define ZQV_STAT_T struct stat
#endif

/* Tests replace the process exit by a hook of their own. */
#ifdef ZQV_FILEIO_TEST_HOOKS
extern void ZQV_fileio_exit_hook(int status);
/* The code after a failure counts on not being reached: past zqv_fail_open, ZQV_save would use a
   null FILE pointer. A hook therefore has to leave by another way, such as longjmp. */
#define ZQV_EXIT(status) ZQV_fileio_exit_hook(status)
#else
#define ZQV_EXIT(status) exit(status)
#endif

/* 4 bytes of mark, 4 for the type, 4 for the number of dimensions and 16 extents of 4 bytes: 4 + 4
   + 4 + 64 = 76. */
#define ZQV_HEADER_BYTES 76
#define ZQV_NAME_BUFFER 4096
#define ZQV_MAX_EXTENT 0xFFFFFFFFUL

/* Holds the result of ZQV_formatmatrixtype. The next call overwrites it, so the text must be used
   or copied before then. */
static char zqv_typename[128];

/* ---- failures ---------------------------------------------------------- */

static void zqv_fail_open(const char *filename, int line) {
  fprintf(stderr, "%s: Failed to open file\n", filename);
  fprintf(stderr, "fopen() failed in file %s at line # %d\n", __FILE__, line);
  ZQV_EXIT(1);
}

static void zqv_fail_write(int line) {
  perror("fwrite()");
  fprintf(stderr, "fwrite() failed in file %s at line # %d\n", __FILE__, line);
  ZQV_EXIT(1);
}

static void zqv_fail_read(int line) {
  perror("fread()");
  fprintf(stderr, "fread() failed in file %s at line # %d\n", __FILE__, line);
  ZQV_EXIT(1);
}

static void zqv_fail_header(const char *filename, const char *why) {
  fprintf(stderr, "\nERROR: File '%s' is not a valid variable file (%s)\n\n", filename, why);
  ZQV_EXIT(1);
}

static void zqv_fail_shape(const char *why) {
  fprintf(stderr, "\nERROR: Cannot save variable: %s\n\n", why);
  ZQV_EXIT(1);
}

/* ---- header and type code ---------------------------------------------- */

static int zqv_host_is_little(void) {
  union {
    ZQV_uint32 word;
    unsigned char bytes[4];
  } probe;
  probe.word = 1;
  return probe.bytes[0] == 1;
}

/* Reverses the four bytes: 0x00000801 becomes 0x01080000. Applied twice it gives the value back,
   which lets one function serve writing and reading. */
static ZQV_uint32 zqv_swap32(ZQV_uint32 v) {
  return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | ((v >> 24) & 0xFFu);
}

/* Converts between host order and the big-endian order of the file, in place. ZQV_load_fp must
   call it before it looks at a number in the header, and zqv_save_variable after it has set the
   last one. */
void zqvdat_header_byteorder(zqvdat_header *header) {
  int k;
  if (!zqv_host_is_little())
    return;
  header->type = zqv_swap32(header->type);
  header->ndims = zqv_swap32(header->ndims);
  for (k = 0; k < ZQV_MAX_DIMS; ++k)
    header->dims[k] = zqv_swap32(header->dims[k]);
}

/* Bytes of a whole element, both parts included: 0x0800 gives 8 and 0x0880, with the complex bit,
   gives 2 * 8 = 16. */
static size_t zqv_codesize(ZQV_uint32 code) {
  size_t width = (code >> 8) & 0xFFu;
  return (code & matrix_type_complex) ? 2 * width : width;
}

size_t ZQV_elementsize(const ZQV_matrix_t *desc) { return zqv_codesize(desc->type); }

/* Puts the prefixes first and the class name behind them, so 0x0841 becomes "unsigned int64". A
   code without a name is written from the start of the buffer and drops the prefixes: 0x0405 reads
   "Invalid type 0405". */
const char *ZQV_formatmatrixtype(ZQV_uint32 code) {
  unsigned width = (code >> 8) & 0xFFu;
  unsigned cls = code & 0xFu;
  char *p;
  zqv_typename[0] = 0;
  if (code & matrix_type_complex)
    strcat(zqv_typename, "complex ");
  if (code & matrix_type_unsigned)
    strcat(zqv_typename, "unsigned ");
  p = zqv_typename + strlen(zqv_typename);
  if (cls == 0 && width == 8)
    strcpy(p, "double");
  else if (cls == 0 && width == 4)
    strcpy(p, "float");
  else if (cls == 1)
    sprintf(p, "int%u", 8 * width);
  else if (cls == 3)
    strcpy(p, "char");
  else if (cls == 2)
    strcpy(p, "bool");
  else if (cls == 4)
    sprintf(p, "ac_fixed<%u,%u>", width, (unsigned)((code >> 16) & 0xFFu));
  else
    sprintf(zqv_typename, "Invalid type %04X", (unsigned)code);
  return zqv_typename;
}

/* The descriptor borrows the caller's arrays, which must outlive it. The casts drop const because
   loading writes through the same type; the save path only reads. */
static void zqv_make_desc(ZQV_matrix_t *desc, ZQV_uint32 type, ZQV_uint8 ndims,
                          const ZQV_uint64 *size, const ZQV_uint64 *capacity, const void *data) {
  desc->type = type;
  desc->ndims = ndims;
  desc->size = (ZQV_uint64 *)size;
  desc->capacity = (ZQV_uint64 *)capacity;
  desc->data = (unsigned char *)data;
  desc->flag = 0;
}

/* ---- writing ----------------------------------------------------------- */

/* The header holds 16 extents of 32 bits: refuse what it cannot hold. */
static void zqv_check_saveable(ZQV_uint8 ndims, const ZQV_uint64 *size) {
  int k;
  if (ndims < 1 || ndims > ZQV_MAX_DIMS)
    zqv_fail_shape("the number of dimensions must be 1 to 16");
  for (k = 0; k < ndims; ++k)
    if (size[k] > ZQV_MAX_EXTENT)
      zqv_fail_shape("an extent is larger than 4294967295");
}

/* Returns 0, or the source line of the failing write. */
static int zqv_writedata(FILE *fp, const ZQV_matrix_t *desc) {
  size_t esize = ZQV_elementsize(desc);
  ZQV_uint64 i;
  int k, line;
  int dense = 1;
  ZQV_matrix_t sub;
  if (desc->ndims == 0)
    return 0;
  /* With the leading extents at capacity the elements lie in one block. */
  for (k = 0; k + 1 < desc->ndims; ++k)
    if (desc->size[k] != desc->capacity[k])
      dense = 0;
  /* The last extent may stay below its capacity, as no element follows the gap. With capacity 3 by
     4, size 3 by 2 is one block of 6 elements, while size 2 by 4 goes out as four writes of 2. */
  if (desc->ndims == 1 || dense) {
    ZQV_uint64 count = 1;
    for (k = 0; k < desc->ndims; ++k)
      count *= desc->size[k];
    /* An empty matrix may have a null data pointer, and with an element size of 0 fwrite would
       return 0 and look like a failure. */
    if (count == 0 || esize == 0)
      return 0;
    if (fwrite(desc->data, esize, (size_t)count, fp) != (size_t)count)
      return __LINE__;
    return 0;
  }
  for (i = 0; i < desc->size[desc->ndims - 1]; ++i) {
    ZQV_submatrix(&sub, desc, i);
    line = zqv_writedata(fp, &sub);
    if (line)
      return line;
  }
  return 0;
}

void ZQV_save_writedata(FILE *fp, const ZQV_matrix_t *desc) {
  int line = zqv_writedata(fp, desc);
  if (line)
    zqv_fail_write(line);
}

/* Returns 0, or the source line of the failing write. */
static int zqv_save_variable(FILE *fp, const ZQV_matrix_t *desc) {
  zqvdat_header header;
  int k;
  memset(&header, 0, sizeof header);
  memcpy(header.magic, "ZQV0", 4);
  header.type = desc->type;
  header.ndims = desc->ndims;
  for (k = 0; k < desc->ndims; ++k)
    header.dims[k] = (ZQV_uint32)desc->size[k];
  zqvdat_header_byteorder(&header);
  if (fwrite(&header, ZQV_HEADER_BYTES, 1, fp) != 1)
    return __LINE__;
  return zqv_writedata(fp, desc);
}

void ZQV_save_fp(FILE *fp, ZQV_uint32 type, ZQV_uint8 ndims, const ZQV_uint64 *size,
                 const ZQV_uint64 *capacity, const void *data) {
  ZQV_matrix_t desc;
  int line;
  zqv_check_saveable(ndims, size);
  zqv_make_desc(&desc, type, ndims, size, capacity, data);
  line = zqv_save_variable(fp, &desc);
  if (line)
    zqv_fail_write(line);
}

void ZQV_save(ZQV_uint32 name_type, ZQV_uint8 name_ndims, const ZQV_uint64 *name_size,
              const ZQV_uint64 *name_capacity, const void *name_data, ZQV_uint32 type,
              ZQV_uint8 ndims, const ZQV_uint64 *size, const ZQV_uint64 *capacity,
              const void *data) {
  char filename[ZQV_NAME_BUFFER];
  ZQV_matrix_t name, desc;
  FILE *fp;
  int line;
  zqv_make_desc(&name, name_type, name_ndims, name_size, name_capacity, name_data);
  ZQV_getString(&name, filename, sizeof filename);
  /* The shape is checked before fopen, as mode "wb" empties an existing file at once: a refused
     matrix leaves the old file as it was. */
  zqv_check_saveable(ndims, size);
  zqv_make_desc(&desc, type, ndims, size, capacity, data);
  fp = fopen(filename, "wb");
  if (!fp)
    zqv_fail_open(filename, __LINE__);
  line = zqv_save_variable(fp, &desc);
  /* fclose runs even after a failed write, and its own result counts because buffered bytes may be
     written out only here. The first failure keeps its line number. */
  if (fclose(fp) != 0 && !line)
    line = __LINE__;
  if (line) {
    /* A half-written variable file would load as garbage later; devices
     * and pipes are left alone. */
    int saved = errno;
    if (ZQV_isfile(filename))
      remove(filename);
    /* The file query and remove may have changed errno, which zqv_fail_write prints through
       perror. */
    errno = saved;
    zqv_fail_write(line);
  }
}

/* ---- reading ----------------------------------------------------------- */

/* Skips bytes of the stream; a stream that ends inside them is a failure. */
static void zqv_skip(FILE *fp, ZQV_uint64 bytes) {
  char scratch[512];
  if (bytes == 0)
    return;
  /* ~0UL >> 1 is the largest long, the limit of what fseek can take. To skip 100 bytes it moves 99
     and reads the last one. */
  if (bytes <= (ZQV_uint64)(~0UL >> 1) && fseek(fp, (long)(bytes - 1), SEEK_CUR) == 0) {
    /* fseek goes past the end without complaint: the last byte must exist. */
    if (fgetc(fp) == EOF)
      zqv_fail_read(__LINE__);
    return;
  }
  /* Streams that cannot seek, such as pipes, are read through in pieces: 1200 bytes go as 512, 512
     and 176. */
  clearerr(fp);
  while (bytes > 0) {
    size_t chunk = bytes < sizeof scratch ? (size_t)bytes : sizeof scratch;
    if (fread(scratch, 1, chunk, fp) != chunk)
      zqv_fail_read(__LINE__);
    bytes -= chunk;
  }
}

void ZQV_load_readdata(FILE *fp, const ZQV_matrix_t *desc, const ZQV_uint32 *filedims) {
  size_t esize = ZQV_elementsize(desc);
  int n = desc->ndims;
  int k, dense = 1;
  ZQV_uint64 i;
  ZQV_matrix_t sub;
  if (n == 0)
    return;
  /* File, current and capacity extents agree: one block. */
  for (k = 0; k < n; ++k)
    if (desc->size[k] != filedims[k] || (k + 1 < n && desc->size[k] != desc->capacity[k]))
      dense = 0;
  if (n == 1 || dense) {
    ZQV_uint64 count = 1;
    for (k = 0; k < n; ++k)
      count *= desc->size[k];
    if (count != 0 && esize != 0 && fread(desc->data, esize, (size_t)count, fp) != (size_t)count)
      zqv_fail_read(__LINE__);
    if (n == 1 && filedims[0] > desc->size[0])
      zqv_skip(fp, (filedims[0] - desc->size[0]) * esize);
    return;
  }
  /* Reads the slices that fit and passes over the rest, so the stream ends up behind the whole
     variable. A file of 3 by 4 doubles loaded into capacity 2 by 2 reads 16 bytes and skips 8 for
     each of two columns, then skips two columns of 24 bytes: 2 * 24 + 48 = 96 bytes, all 12
     elements. */
  for (i = 0; i < desc->size[n - 1]; ++i) {
    ZQV_submatrix(&sub, desc, i);
    ZQV_load_readdata(fp, &sub, filedims);
  }
  if (filedims[n - 1] > desc->size[n - 1]) {
    /* Slices beyond the capacity: skip them whole. */
    ZQV_uint64 slice = esize;
    for (k = 0; k + 1 < n; ++k)
      slice *= filedims[k];
    zqv_skip(fp, (filedims[n - 1] - desc->size[n - 1]) * slice);
  }
}

void ZQV_load_fp(FILE *fp, const char *filename, ZQV_uint32 type, ZQV_uint8 ndims, ZQV_uint64 *size,
                 const ZQV_uint64 *capacity, void *data) {
  zqvdat_header header;
  ZQV_matrix_t desc;
  ZQV_uint64 bytes;
  ZQV_uint64 cap[ZQV_MAX_DIMS];
  ZQV_uint32 k;
  if (fread(&header, ZQV_HEADER_BYTES, 1, fp) != 1)
    zqv_fail_read(__LINE__);
  zqvdat_header_byteorder(&header);
  if (memcmp(header.magic, "ZQV0", 4) != 0)
    zqv_fail_header(filename, "no ZQV0 mark");
  if (header.ndims < 1 || header.ndims > ZQV_MAX_DIMS)
    zqv_fail_header(filename, "the number of dimensions must be 1 to 16");
  /* The whole data section must be addressable, even the skipped part. */
  bytes = zqv_codesize(header.type);
  for (k = 0; k < header.ndims; ++k) {
    /* Dividing before multiplying keeps the product from wrapping. For 2^31 by 2^31 doubles, bytes
       is 2^34 at the second extent and the limit is 2^62 / 2^31 = 2^31, so the file is refused. */
    if (header.dims[k] != 0 && bytes > ((ZQV_uint64)1 << 62) / header.dims[k])
      zqv_fail_header(filename, "the data section is too large");
    bytes *= header.dims[k];
  }
  if (header.type != type) {
    fprintf(stderr, "\nERROR: File '%s' has different data type than expected", filename);
    /* Both names come from the same static buffer, so they need separate fprintf calls: in a
       single one, both would show the same type. */
    fprintf(stderr, " (expected type: %s, ", ZQV_formatmatrixtype(type));
    fprintf(stderr, "file type: %s)\n\n", ZQV_formatmatrixtype(header.type));
    ZQV_EXIT(1);
  }
  if (header.ndims != ndims) {
    fprintf(stderr, "\nERROR: File '%s' is expecting variable with %d dimensions\n\n", filename,
            (int)header.ndims);
    ZQV_EXIT(1);
  }
  /* The capacity may be the very array that receives the new extents: the
   * strides of the data must stay those of the allocation. */
  for (k = 0; k < ndims; ++k)
    cap[k] = capacity[k];
  /* An extent beyond the capacity is cut: 5 in the file with capacity 3 gives size 3, and
     ZQV_load_readdata skips the other 2. */
  for (k = 0; k < ndims; ++k)
    size[k] = header.dims[k] < cap[k] ? header.dims[k] : cap[k];
  zqv_make_desc(&desc, type, ndims, size, cap, data);
  ZQV_load_readdata(fp, &desc, header.dims);
}

void ZQV_load(ZQV_uint32 type, ZQV_uint8 ndims, ZQV_uint64 *size, const ZQV_uint64 *capacity,
              void *data, ZQV_uint32 name_type, ZQV_uint8 name_ndims, const ZQV_uint64 *name_size,
              const ZQV_uint64 *name_capacity, const void *name_data) {
  char filename[ZQV_NAME_BUFFER];
  ZQV_matrix_t name;
  FILE *fp;
  zqv_make_desc(&name, name_type, name_ndims, name_size, name_capacity, name_data);
  ZQV_getString(&name, filename, sizeof filename);
  fp = fopen(filename, "rb");
  if (!fp)
    zqv_fail_open(filename, __LINE__);
  ZQV_load_fp(fp, filename, type, ndims, size, capacity, data);
  fclose(fp);
}

/* ---- element access ---------------------------------------------------- */

void ZQV_submatrix(ZQV_matrix_t *out, const ZQV_matrix_t *desc, ZQV_uint64 index) {
  /* The stride is the allocated size of one slice, not its current size: capacity 3 by 4 of
     doubles gives 8 * 3 = 24 bytes, so slice 2 starts at byte 48. */
  ZQV_uint64 stride = ZQV_elementsize(desc);
  int k;
  for (k = 0; k + 1 < desc->ndims; ++k)
    stride *= desc->capacity[k];
  out->type = desc->type;
  out->ndims = (ZQV_uint8)(desc->ndims - 1);
  out->size = desc->size;
  out->capacity = desc->capacity;
  /* An empty matrix has no data: no arithmetic on its null pointer. */
  out->data = desc->data ? desc->data + index * stride : desc->data;
  out->flag = desc->flag;
}

/* The offset counts whole elements and is not checked against the extents. imag adds half an
   element, 8 of the 16 bytes of a complex double, so it fits complex types only. */
static void *zqv_at(const ZQV_matrix_t *desc, ZQV_uint64 offset, int imag) {
  size_t esize = ZQV_elementsize(desc);
  if (!desc->data)
    return desc->data;
  return desc->data + offset * esize + (imag ? esize / 2 : 0);
}

void *ZQV_advance(const ZQV_matrix_t *desc, ZQV_uint64 index, int imag) {
  return zqv_at(desc, index, imag);
}

/* Columns are stored one after another at their allocated height: with capacity 3 by 4, i = 1 and
   j = 2 give element 2 * 3 + 1 = 7. */
void *ZQV_advance_2D(const ZQV_matrix_t *desc, ZQV_uint64 i, ZQV_uint64 j, int imag) {
  return zqv_at(desc, j * desc->capacity[0] + i, imag);
}

void *ZQV_advance_3D(const ZQV_matrix_t *desc, ZQV_uint64 i, ZQV_uint64 j, ZQV_uint64 k, int imag) {
  return zqv_at(desc, (k * desc->capacity[1] + j) * desc->capacity[0] + i, imag);
}

/* The code with the flag and fraction bits dropped. */
static ZQV_uint32 zqv_plaincode(ZQV_uint32 code) { return code & 0xFF4Fu; }

/* 2^e without the maths library. */
static double zqv_pow2(int e) {
  double v = 1.0;
  for (; e > 0; --e)
    v *= 2.0;
  for (; e < 0; ++e)
    v *= 0.5;
  return v;
}

/* Sums 32-bit words weighted by 2^(32 * i - frac); a negative value is summed from its inverted
   bytes and negated at the end. On a little-endian host with width 2 and 8 fraction bits, bytes
   0x80 0xFE invert to 0x7F 0x01, which is 383; 383 / 256 + 1 / 256 = 1.5, so the result is -1.5. */
static double zqv_getfixed(ZQV_uint32 code, const unsigned char *element) {
  unsigned width = (code >> 8) & 0xFFu;
  unsigned frac = (code >> 16) & 0xFFu;
  unsigned words = (width + 3) / 4;
  unsigned i;
  double value = 0.0;
  int negative = 0;
  /* With no words, words - 1 would wrap around in the sign test below. */
  if (width == 0)
    return 0.0;
  if (!(code & matrix_type_unsigned)) {
    /* Signed: the top bit of the element's last byte is the sign. */
    unsigned last = words - 1;
    unsigned lastbytes = width - 4 * last;
    unsigned char top =
        zqv_host_is_little() ? element[width - 1] : element[4 * last + 4 - lastbytes];
    negative = (top & 0x80u) != 0;
  }
  for (i = 0; i < words; ++i) {
    unsigned bytes = width - 4 * i < 4 ? width - 4 * i : 4;
    ZQV_uint32 word = 0;
    unsigned b;
    /* Only the element's own bytes, lowest first. */
    for (b = 0; b < bytes; ++b) {
      unsigned src = zqv_host_is_little() ? b : 4 - 1 - b;
      unsigned char byte = element[4 * i + src];
      if (negative)
        byte = (unsigned char)~byte;
      word |= (ZQV_uint32)byte << (8 * b);
    }
    value += (double)word * zqv_pow2((int)(32 * i) - (int)frac);
  }
  /* A negative value is the two's complement: -(~x + 1). */
  return negative ? -(value + zqv_pow2(-(int)frac)) : value;
}

double ZQV_getdouble(const ZQV_matrix_t *desc, const void *element) {
  const unsigned char *p = (const unsigned char *)element;
  ZQV_uint32 code = zqv_plaincode(desc->type);
  /* Fixed point needs the full type code, because zqv_plaincode has removed the fraction bits. */
  if ((code & 0xFu) == matrix_type_fixed)
    return zqv_getfixed(desc->type, p);
  /* The complex bit is gone from code, so 0x0880 is handled as 0x0800: the pointer passed in
     decides which part is read. */
  switch (code) {
  case 0x0101:
  case 0x0103: {
    signed char v;
    memcpy(&v, p, 1);
    return v;
  }
  case 0x0102:
  case 0x0141:
    return *p;
  case 0x0201: {
    short v;
    memcpy(&v, p, 2);
    return v;
  }
  case 0x0241: {
    unsigned short v;
    memcpy(&v, p, 2);
    return v;
  }
  case 0x0401: {
    int v;
    memcpy(&v, p, 4);
    return v;
  }
  case 0x0441: {
    ZQV_uint32 v;
    memcpy(&v, p, 4);
    return v;
  }
  case 0x0801: {
    ZQV_int64 v;
    memcpy(&v, p, 8);
    return (double)v;
  }
  case 0x0841: {
    ZQV_uint64 v;
    memcpy(&v, p, 8);
    return (double)v;
  }
  case 0x0400: {
    float v;
    memcpy(&v, p, 4);
    return v;
  }
  case 0x0800: {
    double v;
    memcpy(&v, p, 8);
    return v;
  }
  default:
    return 0.0;
  }
}

/* Truncation toward zero, saturating at the type's limits; NaN gives 0. */
static ZQV_int64 zqv_to_signed(double value, double lo, double hi) {
  if (value != value)
    return 0;
  /* The limits are tested before the cast, because casting a double outside the target range is
     undefined. Both limits must be exact as doubles, which holds for types of up to 32 bits. */
  if (value <= lo)
    return (ZQV_int64)lo;
  if (value >= hi)
    return (ZQV_int64)hi;
  return (ZQV_int64)value;
}

/* 2^63 - 1 has no exact double, so the upper test uses 2^63 itself and the maximum comes from
   integer arithmetic. */
static ZQV_int64 zqv_to_int64(double value) {
  const double two63 = 9223372036854775808.0;
  ZQV_int64 max = (ZQV_int64)(~(ZQV_uint64)0 >> 1);
  if (value != value)
    return 0;
  if (value >= two63)
    return max;
  if (value <= -two63)
    return -max - 1;
  return (ZQV_int64)value;
}

static ZQV_uint64 zqv_to_uint64(double value) {
  const double two63 = 9223372036854775808.0;
  if (value != value || value <= 0.0)
    return 0;
  if (value >= 2.0 * two63)
    return ~(ZQV_uint64)0;
  /* From 2^63 on, the top bit is added back as an integer, which keeps the cast within the signed
     range: 2^63 + 2048 casts only the 2048. */
  if (value >= two63)
    return (ZQV_uint64)(value - two63) + ((ZQV_uint64)1 << 63);
  return (ZQV_uint64)value;
}

/* Writes one part of an element. Fractions are cut, not rounded, and integers saturate: int8 gets
   2 from 2.9 and 127 from 300. Codes without a case, fixed point among them, leave the element
   untouched. */
void ZQV_setdouble(const ZQV_matrix_t *desc, void *element, double value) {
  unsigned char *p = (unsigned char *)element;
  ZQV_uint32 code = zqv_plaincode(desc->type);
  switch (code) {
  case 0x0101:
  case 0x0103: {
    signed char v = (signed char)zqv_to_signed(value, -128.0, 127.0);
    memcpy(p, &v, 1);
    break;
  }
  /* For bool every value but 0 is true, NaN included, and 0.3 is not cut to 0 first. */
  case 0x0102:
    *p = (unsigned char)(value == 0.0 ? 0 : 1);
    break;
  case 0x0141:
    *p = (unsigned char)zqv_to_signed(value, 0.0, 255.0);
    break;
  case 0x0201: {
    short v = (short)zqv_to_signed(value, -32768.0, 32767.0);
    memcpy(p, &v, 2);
    break;
  }
  case 0x0241: {
    unsigned short v = (unsigned short)zqv_to_signed(value, 0.0, 65535.0);
    memcpy(p, &v, 2);
    break;
  }
  case 0x0401: {
    int v = (int)zqv_to_signed(value, -2147483648.0, 2147483647.0);
    memcpy(p, &v, 4);
    break;
  }
  case 0x0441: {
    ZQV_uint32 v = (ZQV_uint32)zqv_to_signed(value, 0.0, 4294967295.0);
    memcpy(p, &v, 4);
    break;
  }
  case 0x0801: {
    ZQV_int64 v = zqv_to_int64(value);
    memcpy(p, &v, 8);
    break;
  }
  case 0x0841: {
    ZQV_uint64 v = zqv_to_uint64(value);
    memcpy(p, &v, 8);
    break;
  }
  case 0x0400: {
    float v = (float)value;
    memcpy(p, &v, 4);
    break;
  }
  case 0x0800:
    memcpy(p, &value, 8);
    break;
  default:
    break;
  }
}

void ZQV_getString(const ZQV_matrix_t *desc, char *buffer, size_t buffer_size) {
  size_t esize = ZQV_elementsize(desc);
  ZQV_uint64 count;
  size_t i, n;
  if (buffer_size == 0)
    return;
  /* With two or more dimensions the matrix is taken as a row: the second extent is the length, and
     the elements are read one after another. */
  if (desc->ndims == 0)
    count = 0;
  else if (desc->ndims == 1)
    count = desc->size[0];
  else
    count = desc->size[1];
  n = count < buffer_size - 1 ? (size_t)count : buffer_size - 1;
  for (i = 0; i < n; ++i) {
    /* Every type reads as its value; unknown types read as 0. */
    ZQV_int64 c = zqv_to_int64(ZQV_getdouble(desc, desc->data + i * esize));
    /* Only the low 8 bits survive: 321 gives 65 and -28 gives 228. */
    buffer[i] = (char)(unsigned char)(c & 0xFF);
  }
  buffer[n] = 0;
}

/* ---- file queries ------------------------------------------------------ */

void ZQV_fileinfo(double *data, ZQV_uint64 *size, const char *path) {
  ZQV_STAT_T st;
  /* A failed query reports a 0 by 0 matrix and leaves data alone; on success data must have room
     for 13 doubles. */
  if (ZQV_STAT(path, &st) != 0) {
    size[0] = 0;
    size[1] = 0;
    return;
  }
  size[0] = 1;
  size[1] = 13;
  data[0] = (double)st.st_size;
  data[1] = (double)st.st_mode;
  data[2] = (double)st.st_uid;
  data[3] = (double)st.st_gid;
  data[4] = (double)st.st_dev;
  data[5] = (double)st.st_mtime;
  data[6] = (double)st.st_ctime;
  data[7] = (double)st.st_atime;
  data[8] = (double)st.st_rdev;
  data[9] = 0.0;
  data[10] = 0.0;
  data[11] = (double)st.st_ino;
  data[12] = (double)st.st_nlink;
}

int ZQV_isfile(const char *path) {
  ZQV_STAT_T st;
  if (ZQV_STAT(path, &st) != 0)
    return 0;
#ifdef _WIN32
  return (st.st_mode & _S_IFREG) != 0;
#else
  return S_ISREG(st.st_mode) ? 1 : 0;
#endif
}
