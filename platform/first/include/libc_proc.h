/* The process calls whose answer differs between the terminal and the
 * simulator: the working directory as a platform path. */
#ifndef POSVANE_PLATFORM_FIRST_LIBC_PROC_H
#define POSVANE_PLATFORM_FIRST_LIBC_PROC_H

#ifdef __cplusplus
extern "C" {
#endif

/* The working directory as the terminal names it, as getcwd() gives it on
 * the terminal: a host folder inside the sim root gives its path below the
 * root ("<root>/data/app/X" is "/data/app/X"); any other folder (the sim
 * root itself, by default the program's folder) stands for the folder the
 * platform starts the program in, the property "sim.app.dir" (default
 * "/data/app/POSVANE"). NULL when it does not fit `size`. */
char* PlatGetCwd(char* buf, unsigned int size);

#ifdef __cplusplus
}
#endif
#endif
