/* zqvclutil: platform and device selection, one context and queue per
   process, and program building for OpenCL host programs. */
#ifndef ZQVCLUTIL_H
#define ZQVCLUTIL_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>
#include <stddef.h>

#if defined(__GNUC__)
#define ZQVCLUTIL_EXPORT __attribute__((visibility("default")))
#else
#define ZQVCLUTIL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Context notification callback; it ignores what it is told. */
ZQVCLUTIL_EXPORT void CL_CALLBACK clnotify(const char *errinfo, const void *private_info, size_t cb,
                                           void *user_data);

/* The handles stored by the last init (null before). */
ZQVCLUTIL_EXPORT cl_platform_id get_platform(void);
ZQVCLUTIL_EXPORT cl_device_id get_dev(void);
ZQVCLUTIL_EXPORT cl_context get_ctx(void);
ZQVCLUTIL_EXPORT cl_command_queue get_queue(void);

/* First platform whose name contains the text, or (cl_platform_id)-1. */
ZQVCLUTIL_EXPORT cl_platform_id platform_by_name(const char *text);
/* The platform at the index, or (cl_platform_id)-1. */
ZQVCLUTIL_EXPORT cl_platform_id platform_by_index(unsigned int index);
/* Prints every platform with its devices. */
ZQVCLUTIL_EXPORT void printhwinfo(void);
/* Selects a device of the platform and creates the context and queue:
   0, or -1 after a message. */
ZQVCLUTIL_EXPORT int init(cl_platform_id platform, int index);
/* Builds an OpenCL C source file for the selected device: the program, or
   (cl_program)-1 after a message. */
ZQVCLUTIL_EXPORT cl_program load_program(const char *path);
/* The name of an OpenCL error code, "UNKNOWN_ERROR" for others. */
ZQVCLUTIL_EXPORT const char *cl_err_str(int code);

#ifdef __cplusplus
}
#endif

#endif
