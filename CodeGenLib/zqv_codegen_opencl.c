/* OpenCL host side of generated programs; see zqv_codegen_opencl.h. */
#define CL_TARGET_OPENCL_VERSION 120

#include "zqv_codegen_opencl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __APPLE__
#include <OpenCL/opencl.h>
#else
#include <CL/cl.h>
#endif

/* One kernel argument: a buffer for a global pointer, else a value. */
typedef struct {
  int Global;
  cl_mem Buffer;
  size_t BufferBytes;
  void *BufferHost;
  void *Host;
  size_t Bytes;
  int Out;
} zqv_opencl_arg_t;

typedef struct {
  cl_program Program;
  cl_kernel Kernel;
  int ArgCount;
  zqv_opencl_arg_t *Args;
} zqv_opencl_kernel_t;

static cl_context zqv_opencl_context = NULL;
static cl_command_queue zqv_opencl_queue = NULL;
static cl_device_id zqv_opencl_device = NULL;
static zqv_opencl_kernel_t *zqv_opencl_kernels = NULL;
static int zqv_opencl_count = 0;

/* Rounding as in the host's C loops: double precision and no contraction
   of a*b+c into one fused operation. */
static const char zqv_opencl_prologue[] = "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\n"
                                          "#pragma OPENCL FP_CONTRACT OFF\n";

static void zqv_opencl_fail(const char *what, const char *detail, cl_int err) {
  fprintf(stderr, "OpenCL: %s", what);
  if (detail)
    fprintf(stderr, " %s", detail);
  if (err != CL_SUCCESS)
    fprintf(stderr, " (error %d)", (int)err);
  fprintf(stderr, "\n");
  exit(1);
}

static void zqv_opencl_check(cl_int err, const char *what) {
  if (err != CL_SUCCESS)
    zqv_opencl_fail(what, NULL, err);
}

static zqv_opencl_kernel_t *zqv_opencl_kernel(int n) {
  if (!zqv_opencl_kernels || n < 0 || n >= zqv_opencl_count)
    zqv_opencl_fail("no such kernel", NULL, CL_SUCCESS);
  return &zqv_opencl_kernels[n];
}

/* The first device of the first platform that has one, a GPU preferred. */
static void zqv_opencl_select(void) {
  cl_uint platforms = 0, i;
  cl_platform_id *ids;
  cl_int err = clGetPlatformIDs(0, NULL, &platforms);
  if (err != CL_SUCCESS || platforms == 0)
    zqv_opencl_fail("no OpenCL platform found", NULL, err == -1001 ? CL_SUCCESS : err);
  ids = (cl_platform_id *)malloc(platforms * sizeof(cl_platform_id));
  if (!ids)
    zqv_opencl_fail("out of memory", NULL, CL_SUCCESS);
  zqv_opencl_check(clGetPlatformIDs(platforms, ids, NULL), "cannot list the platforms");
  for (i = 0; i < platforms && !zqv_opencl_device; ++i)
    if (clGetDeviceIDs(ids[i], CL_DEVICE_TYPE_GPU, 1, &zqv_opencl_device, NULL) != CL_SUCCESS)
      zqv_opencl_device = NULL;
  for (i = 0; i < platforms && !zqv_opencl_device; ++i)
    if (clGetDeviceIDs(ids[i], CL_DEVICE_TYPE_ALL, 1, &zqv_opencl_device, NULL) != CL_SUCCESS)
      zqv_opencl_device = NULL;
  free(ids);
  if (!zqv_opencl_device)
    zqv_opencl_fail("no OpenCL device found", NULL, CL_SUCCESS);
}

void ZQV_OpenCL_Init(int kernels) {
  cl_int err = CL_SUCCESS;
  if (kernels < 0)
    zqv_opencl_fail("invalid kernel count", NULL, CL_SUCCESS);
  zqv_opencl_select();
  zqv_opencl_context = clCreateContext(NULL, 1, &zqv_opencl_device, NULL, NULL, &err);
  zqv_opencl_check(err, "cannot create a context");
  zqv_opencl_queue = clCreateCommandQueue(zqv_opencl_context, zqv_opencl_device, 0, &err);
  zqv_opencl_check(err, "cannot create a command queue");
  zqv_opencl_kernels =
      (zqv_opencl_kernel_t *)calloc(kernels > 0 ? (size_t)kernels : 1, sizeof(zqv_opencl_kernel_t));
  if (!zqv_opencl_kernels)
    zqv_opencl_fail("out of memory", NULL, CL_SUCCESS);
  zqv_opencl_count = kernels;
}

/* The whole file, 0-terminated; ends the program when it cannot be read. */
static char *zqv_opencl_read(const char *file) {
  FILE *f = fopen(file, "rb");
  char *text = NULL;
  size_t size = 0, got;
  char chunk[4096];
  if (!f)
    zqv_opencl_fail("cannot open the kernel file", file, CL_SUCCESS);
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
    char *more = (char *)realloc(text, size + got + 1);
    if (!more) {
      fclose(f);
      zqv_opencl_fail("out of memory", NULL, CL_SUCCESS);
    }
    text = more;
    memcpy(text + size, chunk, got);
    size += got;
  }
  if (ferror(f)) {
    fclose(f);
    zqv_opencl_fail("cannot read the kernel file", file, CL_SUCCESS);
  }
  fclose(f);
  if (!text) {
    text = (char *)malloc(1);
    if (!text)
      zqv_opencl_fail("out of memory", NULL, CL_SUCCESS);
  }
  text[size] = '\0';
  return text;
}

static void zqv_opencl_build_log(cl_program program, const char *file) {
  size_t size = 0;
  char *log;
  fprintf(stderr, "OpenCL: cannot build the kernel file %s\n", file);
  if (clGetProgramBuildInfo(program, zqv_opencl_device, CL_PROGRAM_BUILD_LOG, 0, NULL, &size) !=
          CL_SUCCESS ||
      size == 0)
    return;
  log = (char *)malloc(size + 1);
  if (!log)
    return;
  if (clGetProgramBuildInfo(program, zqv_opencl_device, CL_PROGRAM_BUILD_LOG, size, log, NULL) ==
      CL_SUCCESS) {
    log[size] = '\0';
    fprintf(stderr, "%s\n", log);
  }
  free(log);
}

void ZQV_OpenCL_RegisterKernel(int n, const char *name, const char *file, int args) {
  zqv_opencl_kernel_t *k = zqv_opencl_kernel(n);
  const char *sources[2];
  cl_int err = CL_SUCCESS;
  cl_uint count = 0;
  char *text;
  int a;
  if (!zqv_opencl_context)
    zqv_opencl_fail("kernel registered before ZQV_OpenCL_Init", name, CL_SUCCESS);
  text = zqv_opencl_read(file);
  sources[0] = zqv_opencl_prologue;
  sources[1] = text;
  k->Program = clCreateProgramWithSource(zqv_opencl_context, 2, sources, NULL, &err);
  free(text);
  zqv_opencl_check(err, "cannot create a program");
  err = clBuildProgram(k->Program, 1, &zqv_opencl_device, "-cl-kernel-arg-info", NULL, NULL);
  if (err != CL_SUCCESS) {
    zqv_opencl_build_log(k->Program, file);
    zqv_opencl_fail("build failed:", file, err);
  }
  k->Kernel = clCreateKernel(k->Program, name, &err);
  if (err != CL_SUCCESS)
    zqv_opencl_fail("no such kernel in the kernel file:", name, err);
  zqv_opencl_check(clGetKernelInfo(k->Kernel, CL_KERNEL_NUM_ARGS, sizeof count, &count, NULL),
                   "cannot read the kernel's arguments");
  if (args < 0 || count != (cl_uint)args)
    zqv_opencl_fail("the kernel's argument count differs from the host's:", name, CL_SUCCESS);
  k->ArgCount = args;
  k->Args = (zqv_opencl_arg_t *)calloc(args > 0 ? (size_t)args : 1, sizeof(zqv_opencl_arg_t));
  if (!k->Args)
    zqv_opencl_fail("out of memory", NULL, CL_SUCCESS);
  for (a = 0; a < args; ++a) {
    cl_kernel_arg_address_qualifier q = CL_KERNEL_ARG_ADDRESS_PRIVATE;
    zqv_opencl_check(clGetKernelArgInfo(k->Kernel, (cl_uint)a, CL_KERNEL_ARG_ADDRESS_QUALIFIER,
                                        sizeof q, &q, NULL),
                     "cannot read a kernel argument's address qualifier");
    k->Args[a].Global = q == CL_KERNEL_ARG_ADDRESS_GLOBAL;
  }
}

/* Brings the host variable and the device's copy of it in step: CL_MAP_READ
   copies the device's values to the host variable, a write mapping the
   host's to the device when unmapped. */
static void zqv_opencl_sync(zqv_opencl_arg_t *arg, cl_map_flags flags) {
  cl_int err = CL_SUCCESS;
  void *mapped = clEnqueueMapBuffer(zqv_opencl_queue, arg->Buffer, CL_TRUE, flags, 0, arg->Bytes, 0,
                                    NULL, NULL, &err);
  zqv_opencl_check(err, flags == CL_MAP_READ ? "cannot read a buffer back from the device"
                                             : "cannot write a buffer to the device");
  /* A device that could not use the host's memory maps a copy of it. */
  if (mapped != arg->Host) {
    if (flags == CL_MAP_READ)
      memcpy(arg->Host, mapped, arg->Bytes);
    else
      memcpy(mapped, arg->Host, arg->Bytes);
  }
  zqv_opencl_check(clEnqueueUnmapMemObject(zqv_opencl_queue, arg->Buffer, mapped, 0, NULL, NULL),
                   "cannot release a mapped buffer");
  zqv_opencl_check(clFinish(zqv_opencl_queue), "cannot wait for the device");
}

void ZQV_OpenCL_SetKernelArg(int n, int a, void *ptr, size_t bytes, int in, int out) {
  zqv_opencl_kernel_t *k = zqv_opencl_kernel(n);
  zqv_opencl_arg_t *arg;
  cl_int err = CL_SUCCESS;
  if (!k->Kernel || a < 0 || a >= k->ArgCount)
    zqv_opencl_fail("no such kernel argument", NULL, CL_SUCCESS);
  arg = &k->Args[a];
  arg->Host = ptr;
  arg->Bytes = bytes;
  arg->Out = out != 0;
  if (!arg->Global) {
    zqv_opencl_check(clSetKernelArg(k->Kernel, (cl_uint)a, bytes, ptr),
                     "cannot pass a kernel argument");
    return;
  }
  /* The buffer wraps the host variable, so that a device that shares the
     host's memory copies nothing; it stays for the next run of the same
     variable. */
  if (arg->Buffer && (arg->BufferBytes != bytes || arg->BufferHost != ptr)) {
    clReleaseMemObject(arg->Buffer);
    arg->Buffer = NULL;
  }
  if (!arg->Buffer) {
    arg->BufferBytes = bytes;
    arg->BufferHost = ptr;
    /* OpenCL has no empty buffer; an empty matrix gets one byte. */
    if (bytes > 0 && ptr)
      arg->Buffer = clCreateBuffer(zqv_opencl_context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR,
                                   bytes, ptr, &err);
    else
      arg->Buffer = clCreateBuffer(zqv_opencl_context, CL_MEM_READ_WRITE, 1, NULL, &err);
    zqv_opencl_check(err, "cannot create a buffer");
  }
  /* The host's values are the ones that count: mapped without reading the
     device's copy back, they go to the device when unmapped. */
  if ((in || out) && bytes > 0 && ptr)
    zqv_opencl_sync(arg, CL_MAP_WRITE_INVALIDATE_REGION);
  zqv_opencl_check(clSetKernelArg(k->Kernel, (cl_uint)a, sizeof(cl_mem), &arg->Buffer),
                   "cannot pass a kernel argument");
}

/* The work-group extent along one dimension: the largest divisor of the
   global extent that still leaves at least ZQV_OPENCL_GROUPS groups, so that
   every compute unit gets work (a driver left to choose may run the whole
   range as one group, on one thread). Small groups stay within every
   device's limit. */
#define ZQV_OPENCL_GROUPS 64
#define ZQV_OPENCL_MAX_LOCAL 64
static size_t zqv_opencl_local(size_t g) {
  size_t limit = g / ZQV_OPENCL_GROUPS, d;
  if (limit > ZQV_OPENCL_MAX_LOCAL)
    limit = ZQV_OPENCL_MAX_LOCAL;
  /* A multiple of 8 first: the driver runs the items of a group in vector
     lanes. */
  for (d = limit - limit % 8; d >= 8; d -= 8)
    if (g % d == 0)
      return d;
  for (d = limit; d > 1; --d)
    if (g % d == 0)
      return d;
  return 1;
}

void ZQV_OpenCL_RunKernel(int n, size_t g0, size_t g1, size_t g2) {
  zqv_opencl_kernel_t *k = zqv_opencl_kernel(n);
  size_t global[3], local[3];
  cl_uint dims = 1;
  int a;
  if (!k->Kernel)
    zqv_opencl_fail("kernel run before it was registered", NULL, CL_SUCCESS);
  global[0] = g0;
  global[1] = g1;
  global[2] = g2;
  if (g1 != 0)
    dims = g2 != 0 ? 3 : 2;
  local[0] = zqv_opencl_local(g0);
  local[1] = 1;
  local[2] = 1;
  /* Only a present dimension comes before a present one: a 0 before a size
     is an empty range. */
  if (g0 != 0 && !(g1 == 0 && g2 != 0))
    zqv_opencl_check(clEnqueueNDRangeKernel(zqv_opencl_queue, k->Kernel, dims, NULL, global, local,
                                            0, NULL, NULL),
                     "cannot run the kernel");
  for (a = 0; a < k->ArgCount; ++a) {
    zqv_opencl_arg_t *arg = &k->Args[a];
    if (arg->Global && arg->Out && arg->Bytes > 0 && arg->Host)
      zqv_opencl_sync(arg, CL_MAP_READ);
  }
  zqv_opencl_check(clFinish(zqv_opencl_queue), "the kernel failed");
}
