/*
 * hold_port: holds a parallel port the way another program would, for the
 * VM tests.  Opens DEVICE, asks for exclusive use with --exclusive (PPEXCL),
 * claims it (PPCLAIM), creates READY_FILE, and keeps the port for SECONDS
 * or until it is killed.  With --idle it releases the port again at once
 * but stays registered on it (exclusive use lasts as long as that).  With
 * --read-data it claims the port, prints its data register as two hex
 * digits and lets it go.
 *
 *	hold_port [--exclusive] [--idle] DEVICE SECONDS READY_FILE
 *	hold_port --read-data DEVICE
 *
 * Exit codes: 0 after SECONDS (or the data register printed), 1 when the
 * port could not be had (the error is printed), 64 for a usage error.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	int exclusive = 0, idle = 0, fd, ready;
	int arg = 1;
	unsigned char data;

	if (argc == 3 && strcmp(argv[1], "--read-data") == 0) {
		fd = open(argv[2], O_RDWR);
		if (fd < 0 || ioctl(fd, PPCLAIM) < 0 ||
		    ioctl(fd, PPRDATA, &data) < 0) {
			fprintf(stderr, "hold_port: %s: %s\n", argv[2], strerror(errno));
			return 1;
		}
		printf("%02x\n", data);
		ioctl(fd, PPRELEASE);
		close(fd);
		return 0;
	}

	if (arg < argc && strcmp(argv[arg], "--exclusive") == 0) {
		exclusive = 1;
		arg++;
	}
	if (arg < argc && strcmp(argv[arg], "--idle") == 0) {
		idle = 1;
		arg++;
	}
	if (argc - arg != 3) {
		fprintf(stderr, "usage: hold_port [--exclusive] [--idle] DEVICE SECONDS READY_FILE\n"
			"       hold_port --read-data DEVICE\n");
		return 64;
	}
	fd = open(argv[arg], O_RDWR);
	if (fd < 0) {
		fprintf(stderr, "hold_port: open %s: %s\n", argv[arg], strerror(errno));
		return 1;
	}
	if (exclusive && ioctl(fd, PPEXCL) < 0) {
		fprintf(stderr, "hold_port: PPEXCL: %s\n", strerror(errno));
		return 1;
	}
	if (ioctl(fd, PPCLAIM) < 0) {
		fprintf(stderr, "hold_port: PPCLAIM: %s\n", strerror(errno));
		return 1;
	}
	if (idle)
		ioctl(fd, PPRELEASE);
	ready = open(argv[arg + 2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (ready >= 0)
		close(ready);
	sleep((unsigned int)atoi(argv[arg + 1]));
	if (!idle)
		ioctl(fd, PPRELEASE);
	close(fd);
	return 0;
}
