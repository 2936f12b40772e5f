// SPDX-License-Identifier: GPL-2.0
/*
 * kstx_24c02: an I2C adapter with a 24C02 serial memory behind it, for the
 * tests, on kernels that do not build i2c-stub.
 *
 * The module registers an I2C adapter (i2c_add_adapter) that carries plain
 * I2C messages, so that i2c-dev gives it a /dev/i2c-N like any other
 * adapter; the I2C core emulates the SMBus transfers on top of them.  At
 * chip_addr answers a 24C02 as the part itself behaves:
 *
 *	a write message sets the address counter from its first byte; the
 *	data bytes after it go into the page buffer, the counter wrapping
 *	inside the 8-byte write page, and are stored when the transfer ends
 *	(its stop condition); a repeated start drops them, as it does in
 *	the part.  The memory then stays busy for its write cycle
 *	(write_cycle_ms) and acknowledges nothing.
 *
 *	a read message sends from the address counter on, running on
 *	through the whole memory (random reads after a write of the word
 *	address, current-address and sequential reads).
 *
 * Other addresses acknowledge nothing (-ENXIO, as the bit-banging drivers
 * report it).  The test reaches the memory through debugfs, kstx_24c02/
 * under its mount:
 *
 *	image		the 256 bytes of the memory (read and write, as an
 *			EEPROM programmer does)
 *	refused		transfers left without acknowledge since load (the
 *			memory was still busy, or was not addressed)
 *
 * Module parameters: chip_addr (default 0x50), write_cycle_ms (default 5,
 * writable at run time) and functionality (a mask over what the adapter
 * offers, writable at run time, as i2c-stub's: a test can make it offer too
 * little).
 */

#include <linux/debugfs.h>
#include <linux/fs.h>
#include <linux/i2c.h>
#include <linux/ktime.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/uaccess.h>

#define MEMORY_SIZE		256
#define PAGE_BYTES		8

#define OFFERED			(I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL)

static unsigned short chip_addr = 0x50;
module_param(chip_addr, ushort, 0444);
MODULE_PARM_DESC(chip_addr, "address of the memory (default 0x50)");

static unsigned int write_cycle_ms = 5;
module_param(write_cycle_ms, uint, 0644);
MODULE_PARM_DESC(write_cycle_ms, "busy time after a stored write, ms (default 5)");

static unsigned long functionality = OFFERED;
module_param(functionality, ulong, 0644);
MODULE_PARM_DESC(functionality, "mask over the functionality offered");

static struct kstx_24c02 {
	struct mutex lock;
	struct i2c_adapter adapter;
	struct dentry *dir;

	u8 cells[MEMORY_SIZE];
	u8 pointer;		/* the memory's address counter */
	u8 page[PAGE_BYTES];	/* the page buffer ... */
	u8 page_loaded;		/* ... and which of its bytes were sent */
	u8 page_base;
	ktime_t busy_until;
	u32 refused;
} chip;

static bool memory_busy(void)
{
	return ktime_before(ktime_get(), chip.busy_until);
}

/* A write message: word address, then data into the page buffer. */
static void memory_write(const struct i2c_msg *msg)
{
	int i;

	if (msg->len == 0)
		return;		/* the address alone: an acknowledge poll */
	chip.pointer = msg->buf[0];
	chip.page_base = chip.pointer & ~(PAGE_BYTES - 1);
	chip.page_loaded = 0;
	for (i = 1; i < msg->len; i++) {
		u8 in_page = chip.pointer & (PAGE_BYTES - 1);

		chip.page[in_page] = msg->buf[i];
		chip.page_loaded |= 1 << in_page;
		/* The address counter wraps inside the write page. */
		chip.pointer = chip.page_base |
			       ((chip.pointer + 1) & (PAGE_BYTES - 1));
	}
}

/* The stop condition: the page buffer is stored. */
static void memory_stop(void)
{
	int i;

	if (!chip.page_loaded)
		return;
	for (i = 0; i < PAGE_BYTES; i++)
		if (chip.page_loaded & (1 << i))
			chip.cells[chip.page_base + i] = chip.page[i];
	chip.page_loaded = 0;
	chip.busy_until = ktime_add_ms(ktime_get(), write_cycle_ms);
}

static void memory_read(struct i2c_msg *msg)
{
	int i;

	for (i = 0; i < msg->len; i++)
		msg->buf[i] = chip.cells[chip.pointer++];
}

static int kstx_24c02_xfer(struct i2c_adapter *adapter, struct i2c_msg *msgs,
			   int num)
{
	int i;

	mutex_lock(&chip.lock);
	for (i = 0; i < num; i++) {
		struct i2c_msg *msg = &msgs[i];

		/* A repeated start: a write not yet stopped is dropped. */
		chip.page_loaded = 0;
		if (msg->addr != chip_addr || (msg->flags & I2C_M_TEN) ||
		    memory_busy()) {
			chip.refused++;
			mutex_unlock(&chip.lock);
			return -ENXIO;
		}
		if (msg->flags & I2C_M_RD)
			memory_read(msg);
		else
			memory_write(msg);
	}
	memory_stop();
	mutex_unlock(&chip.lock);
	return num;
}

static u32 kstx_24c02_functionality(struct i2c_adapter *adapter)
{
	return OFFERED & functionality;
}

static const struct i2c_algorithm kstx_24c02_algorithm = {
	.master_xfer	= kstx_24c02_xfer,
	.functionality	= kstx_24c02_functionality,
};

/* --- debugfs ------------------------------------------------------- */

static ssize_t image_read(struct file *file, char __user *buf, size_t count,
			  loff_t *ppos)
{
	u8 copy[MEMORY_SIZE];

	mutex_lock(&chip.lock);
	memcpy(copy, chip.cells, MEMORY_SIZE);
	mutex_unlock(&chip.lock);
	return simple_read_from_buffer(buf, count, ppos, copy, MEMORY_SIZE);
}

static ssize_t image_write(struct file *file, const char __user *buf,
			   size_t count, loff_t *ppos)
{
	u8 copy[MEMORY_SIZE];
	loff_t pos = *ppos;
	ssize_t n;

	if (pos < 0 || pos >= MEMORY_SIZE)
		return count ? -ENOSPC : 0;
	n = simple_write_to_buffer(copy, MEMORY_SIZE, &pos, buf, count);
	if (n <= 0)
		return n;
	mutex_lock(&chip.lock);
	memcpy(chip.cells + *ppos, copy + *ppos, n);
	chip.busy_until = 0;	/* another memory on the bus */
	mutex_unlock(&chip.lock);
	*ppos = pos;
	return n;
}

static const struct file_operations image_fops = {
	.owner	= THIS_MODULE,
	.read	= image_read,
	.write	= image_write,
	.llseek	= default_llseek,
};

/* --- Module -------------------------------------------------------- */

static int __init kstx_24c02_init(void)
{
	int ret;

	mutex_init(&chip.lock);
	memset(chip.cells, 0xff, MEMORY_SIZE);	/* an erased memory */

	chip.adapter.owner = THIS_MODULE;
	chip.adapter.algo = &kstx_24c02_algorithm;
	strscpy(chip.adapter.name, "kstx 24C02 test adapter",
		sizeof(chip.adapter.name));
	ret = i2c_add_adapter(&chip.adapter);
	if (ret)
		return ret;

	chip.dir = debugfs_create_dir("kstx_24c02", NULL);
	debugfs_create_file("image", 0600, chip.dir, NULL, &image_fops);
	debugfs_create_u32("refused", 0400, chip.dir, &chip.refused);

	pr_info("%s: 24C02 test memory at 0x%02x\n",
		dev_name(&chip.adapter.dev), chip_addr);
	return 0;
}

static void __exit kstx_24c02_exit(void)
{
	debugfs_remove_recursive(chip.dir);
	i2c_del_adapter(&chip.adapter);
}

module_init(kstx_24c02_init);
module_exit(kstx_24c02_exit);

MODULE_DESCRIPTION("I2C adapter with a 24C02 serial memory, for tests");
MODULE_LICENSE("GPL");
