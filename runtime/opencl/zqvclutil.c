/* OpenCL helper library: one selection of platform, device, context and
   queue per process; messages go to standard output. */
#include "runtime/opencl/zqvclutil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NAME_SIZE 1024
#define FAILED_PLATFORM ((cl_platform_id)(~(size_t)0))
#define FAILED_PROGRAM ((cl_program)(~(size_t)0))

static cl_platform_id g_platform;
static cl_device_id g_device;
static cl_context g_context;
static cl_command_queue g_queue;

void CL_CALLBACK clnotify(const char *errinfo, const void *private_info, size_t cb,
                          void *user_data) {
  (void)errinfo;
  (void)private_info;
  (void)cb;
  (void)user_data;
}

cl_platform_id get_platform(void) { return g_platform; }
cl_device_id get_dev(void) { return g_device; }
cl_context get_ctx(void) { return g_context; }
cl_command_queue get_queue(void) { return g_queue; }

/* Reads a platform or device name into a NAME_SIZE buffer, cutting a longer
   one (the query itself refuses a buffer that is too small). */
static void platform_name(cl_platform_id platform, char *name) {
  size_t size = 0;
  memset(name, 0, NAME_SIZE);
  if (clGetPlatformInfo(platform, CL_PLATFORM_NAME, 0, NULL, &size) != CL_SUCCESS || size == 0)
    return;
  if (size <= NAME_SIZE) {
    clGetPlatformInfo(platform, CL_PLATFORM_NAME, NAME_SIZE, name, NULL);
  } else {
    char *all = (char *)malloc(size);
    if (all && clGetPlatformInfo(platform, CL_PLATFORM_NAME, size, all, NULL) == CL_SUCCESS)
      memcpy(name, all, NAME_SIZE - 1);
    free(all);
  }
  name[NAME_SIZE - 1] = 0;
}

static void device_name(cl_device_id device, char *name) {
  size_t size = 0;
  memset(name, 0, NAME_SIZE);
  if (clGetDeviceInfo(device, CL_DEVICE_NAME, 0, NULL, &size) != CL_SUCCESS || size == 0)
    return;
  if (size <= NAME_SIZE) {
    clGetDeviceInfo(device, CL_DEVICE_NAME, NAME_SIZE, name, NULL);
  } else {
    char *all = (char *)malloc(size);
    if (all && clGetDeviceInfo(device, CL_DEVICE_NAME, size, all, NULL) == CL_SUCCESS)
      memcpy(name, all, NAME_SIZE - 1);
    free(all);
  }
  name[NAME_SIZE - 1] = 0;
}

static cl_uint platform_count(void) {
  cl_uint count = 0;
  if (clGetPlatformIDs(0, NULL, &count) != CL_SUCCESS)
    count = 0;
  return count;
}

/* All platform ids (count of them), or null; the caller frees them. */
static cl_platform_id *platform_ids(cl_uint count) {
  cl_platform_id *ids;
  if (count == 0)
    return NULL;
  ids = (cl_platform_id *)calloc(count, sizeof(cl_platform_id));
  if (ids && clGetPlatformIDs(count, ids, NULL) != CL_SUCCESS) {
    free(ids);
    ids = NULL;
  }
  return ids;
}

cl_platform_id platform_by_name(const char *text) {
  char name[NAME_SIZE];
  cl_uint count = platform_count();
  cl_platform_id *ids;
  cl_uint i;
  if (count == 0)
    puts("No OpenCL platforms found.");
  ids = platform_ids(count);
  for (i = 0; ids && i < count; ++i) {
    platform_name(ids[i], name);
    if (strstr(name, text)) {
      cl_platform_id found = ids[i];
      free(ids);
      return found;
    }
  }
  free(ids);
  printf("No platform name containing %s found.\n", text);
  return FAILED_PLATFORM;
}

cl_platform_id platform_by_index(unsigned int index) {
  cl_uint count = platform_count();
  cl_platform_id *ids;
  cl_platform_id found = FAILED_PLATFORM;
  if (count == 0)
    puts("No OpenCL platforms found.");
  if (index >= count) {
    puts("Platform index out of range.");
    return FAILED_PLATFORM;
  }
  ids = platform_ids(count);
  if (ids)
    found = ids[index];
  free(ids);
  return found;
}

static const char *device_type_text(cl_device_type type) {
  if (type == CL_DEVICE_TYPE_GPU)
    return "GPU";
  if (type == CL_DEVICE_TYPE_ACCELERATOR)
    return "ACCELERATOR";
  if (type == CL_DEVICE_TYPE_CPU)
    return "CPU";
  return "device type unknown";
}

void printhwinfo(void) {
  char name[NAME_SIZE];
  cl_uint count = platform_count();
  cl_platform_id *ids = platform_ids(count);
  cl_uint i, j;
  puts("===OpenCL info==============");
  if (count == 0 || !ids) {
    puts("No OpenCL platforms found.");
  } else {
    printf("Found %d OpenCL platforms:\n", (int)count);
    for (i = 0; i < count; ++i) {
      cl_uint ndev = 0;
      cl_device_id *devs = NULL;
      platform_name(ids[i], name);
      if (clGetDeviceIDs(ids[i], CL_DEVICE_TYPE_ALL, 0, NULL, &ndev) != CL_SUCCESS)
        ndev = 0;
      if (ndev) {
        devs = (cl_device_id *)calloc(ndev, sizeof(cl_device_id));
        if (!devs || clGetDeviceIDs(ids[i], CL_DEVICE_TYPE_ALL, ndev, devs, NULL) != CL_SUCCESS)
          ndev = 0;
      }
      printf("%d) platform name: %s\n", (int)i, name);
      if (ndev == 0)
        fputs("    (no devices found)", stdout);
      for (j = 0; j < ndev; ++j) {
        cl_device_type type = 0;
        device_name(devs[j], name);
        clGetDeviceInfo(devs[j], CL_DEVICE_TYPE, sizeof(type), &type, NULL);
        printf("    %d) device name: %s (%s)\n", (int)j, name, device_type_text(type));
      }
      free(devs);
    }
  }
  free(ids);
  puts("============================");
}

int init(cl_platform_id platform, int index) {
  char name[NAME_SIZE];
  cl_uint count = 0;
  cl_device_id *devs;
  cl_int err = CL_SUCCESS;
  cl_context_properties props[3];

  g_platform = platform;
  /* The failure handle of a lookup is no platform; the loader would follow it. */
  if (platform == FAILED_PLATFORM ||
      clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, NULL, &count) != CL_SUCCESS) {
    puts("Could not initialize OpenCL platform.");
    return -1;
  }
  if (index < 0 || (cl_uint)index >= count) {
    puts("Device index out of range.");
    return -1;
  }
  devs = (cl_device_id *)calloc(count, sizeof(cl_device_id));
  if (!devs || clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, devs, NULL) != CL_SUCCESS) {
    free(devs);
    puts("Could not initialize OpenCL platform.");
    return -1;
  }
  g_device = devs[index];
  free(devs);
  platform_name(platform, name);
  printf("using platform: %s\n", name);
  device_name(g_device, name);
  printf("using device[%d/%d]: %s\n", index, (int)count, name);

  /* One selection per process: the earlier context and queue go now. */
  if (g_queue)
    clReleaseCommandQueue(g_queue);
  if (g_context)
    clReleaseContext(g_context);
  g_queue = NULL;
  g_context = NULL;

  props[0] = CL_CONTEXT_PLATFORM;
  props[1] = (cl_context_properties)platform;
  props[2] = 0;
  g_context = clCreateContext(props, 1, &g_device, clnotify, NULL, &err);
  if (err != CL_SUCCESS || !g_context) {
    g_context = NULL;
    puts("Failed to create OpenCL context.");
    return -1;
  }
  g_queue = clCreateCommandQueue(g_context, g_device, 0, &err);
  if (err != CL_SUCCESS || !g_queue) {
    g_queue = NULL;
    puts("Failed to create OpenCL command queue.");
    return -1;
  }
  return 0;
}

/* Reads the whole file with one line feed added after its last byte, or
   returns null. */
static char *read_source(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  char *text = NULL;
  long end;
  if (!f)
    return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (end = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
    text = (char *)malloc((size_t)end + 1);
    if (text && fread(text, 1, (size_t)end, f) == (size_t)end) {
      text[end] = '\n';
      *size = (size_t)end;
    } else {
      free(text);
      text = NULL;
    }
  }
  fclose(f);
  return text;
}

cl_program load_program(const char *path) {
  size_t size = 0, pos = 0, nlines = 0;
  char *text = read_source(path, &size);
  const char **lines;
  size_t *lengths;
  cl_program program;
  cl_int err = CL_SUCCESS;

  if (!text) {
    printf("Could not load program: Could not open file \"%s\"\n", path);
    return FAILED_PROGRAM;
  }
  /* One source string per line, each with its line feed. Only a CR LF pair
     or a lone CR is turned into one line feed; empty lines stay, so line
     continuations and the build log's line numbers stay right. */
  lines = (const char **)malloc((size + 1) * sizeof(*lines));
  lengths = (size_t *)malloc((size + 1) * sizeof(*lengths));
  while (lines && lengths && pos < size) {
    size_t start = pos;
    while (pos < size && text[pos] != '\n' && text[pos] != '\r')
      ++pos;
    lines[nlines] = text + start;
    lengths[nlines] = pos - start + 1;
    ++nlines;
    if (pos < size && text[pos] == '\r') {
      text[pos] = '\n';
      if (pos + 1 < size && text[pos + 1] == '\n')
        ++pos;
    }
    ++pos;
  }
  program = NULL;
  if (nlines > 0 && g_context)
    program = clCreateProgramWithSource(g_context, (cl_uint)nlines, lines, lengths, &err);
  free(lines);
  free(lengths);
  free(text);
  if (!program || err != CL_SUCCESS) {
    fputs("Failed to create program: invalid source format.", stdout);
    return FAILED_PROGRAM;
  }

  err = clBuildProgram(program, 1, &g_device, "", NULL, NULL);
  if (err == CL_SUCCESS)
    return program;
  {
    size_t logsize = 0;
    char *log;
    clGetProgramBuildInfo(program, g_device, CL_PROGRAM_BUILD_LOG, 0, NULL, &logsize);
    log = (char *)calloc(logsize + 1, 1);
    if (log)
      clGetProgramBuildInfo(program, g_device, CL_PROGRAM_BUILD_LOG, logsize, log, NULL);
    printf("Could not load program: Build failed: \n%s\n", log ? log : "");
    free(log);
  }
  clReleaseProgram(program);
  return FAILED_PROGRAM;
}

const char *cl_err_str(int code) {
  switch (code) {
  case 0:
    return "CL_SUCCESS";
  case -1:
    return "CL_DEVICE_NOT_FOUND";
  case -2:
    return "CL_DEVICE_NOT_AVAILABLE";
  case -3:
    return "CL_COMPILER_NOT_AVAILABLE";
  case -4:
    return "CL_MEM_OBJECT_ALLOCATION_FAILURE";
  case -5:
    return "CL_OUT_OF_RESOURCES";
  case -6:
    return "CL_OUT_OF_HOST_MEMORY";
  case -7:
    return "CL_PROFILING_INFO_NOT_AVAILABLE";
  case -8:
    return "CL_MEM_COPY_OVERLAP";
  case -9:
    return "CL_IMAGE_FORMAT_MISMATCH";
  case -10:
    return "CL_IMAGE_FORMAT_NOT_SUPPORTED";
  case -11:
    return "CL_BUILD_PROGRAM_FAILURE";
  case -12:
    return "CL_MAP_FAILURE";
  case -13:
    return "CL_MISALIGNED_SUB_BUFFER_OFFSET";
  case -14:
    return "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST";
  case -15:
    return "CL_COMPILE_PROGRAM_FAILURE";
  case -16:
    return "CL_LINKER_NOT_AVAILABLE";
  case -17:
    return "CL_LINK_PROGRAM_FAILURE";
  case -18:
    return "CL_DEVICE_PARTITION_FAILED";
  case -19:
    return "CL_KERNEL_ARG_INFO_NOT_AVAILABLE";
  case -30:
    return "CL_INVALID_VALUE";
  case -31:
    return "CL_INVALID_DEVICE_TYPE";
  case -32:
    return "CL_INVALID_PLATFORM";
  case -33:
    return "CL_INVALID_DEVICE";
  case -34:
    return "CL_INVALID_CONTEXT";
  case -35:
    return "CL_INVALID_QUEUE_PROPERTIES";
  case -36:
    return "CL_INVALID_COMMAND_QUEUE";
  case -37:
    return "CL_INVALID_HOST_PTR";
  case -38:
    return "CL_INVALID_MEM_OBJECT";
  case -39:
    return "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR";
  case -40:
    return "CL_INVALID_IMAGE_SIZE";
  case -41:
    return "CL_INVALID_SAMPLER";
  case -42:
    return "CL_INVALID_BINARY";
  case -43:
    return "CL_INVALID_BUILD_OPTIONS";
  case -44:
    return "CL_INVALID_PROGRAM";
  case -45:
    return "CL_INVALID_PROGRAM_EXECUTABLE";
  case -46:
    return "CL_INVALID_KERNEL_NAME";
  case -47:
    return "CL_INVALID_KERNEL_DEFINITION";
  case -48:
    return "CL_INVALID_KERNEL";
  case -49:
    return "CL_INVALID_ARG_INDEX";
  case -50:
    return "CL_INVALID_ARG_VALUE";
  case -51:
    return "CL_INVALID_ARG_SIZE";
  case -52:
    return "CL_INVALID_KERNEL_ARGS";
  case -53:
    return "CL_INVALID_WORK_DIMENSION";
  case -54:
    return "CL_INVALID_WORK_GROUP_SIZE";
  case -55:
    return "CL_INVALID_WORK_ITEM_SIZE";
  case -56:
    return "CL_INVALID_GLOBAL_OFFSET";
  case -57:
    return "CL_INVALID_EVENT_WAIT_LIST";
  case -58:
    return "CL_INVALID_EVENT";
  case -59:
    return "CL_INVALID_OPERATION";
  case -60:
    return "CL_INVALID_GL_OBJECT";
  case -61:
    return "CL_INVALID_BUFFER_SIZE";
  case -62:
    return "CL_INVALID_MIP_LEVEL";
  case -63:
    return "CL_INVALID_GLOBAL_WORK_SIZE";
  case -64:
    return "CL_INVALID_PROPERTY";
  case -65:
    return "CL_INVALID_IMAGE_DESCRIPTOR";
  case -66:
    return "CL_INVALID_COMPILER_OPTIONS";
  case -67:
    return "CL_INVALID_LINKER_OPTIONS";
  case -68:
    return "CL_INVALID_DEVICE_PARTITION_COUNT";
  case -1000:
    return "CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR";
  case -1001:
    return "CL_PLATFORM_NOT_FOUND_KHR";
  case -1002:
    return "CL_INVALID_D3D10_DEVICE_KHR";
  case -1003:
    return "CL_INVALID_D3D10_RESOURCE_KHR";
  case -1004:
    return "CL_D3D10_RESOURCE_ALREADY_ACQUIRED_KHR";
  case -1005:
    return "CL_D3D10_RESOURCE_NOT_ACQUIRED_KHR";
  default:
    return "UNKNOWN_ERROR";
  }
}
