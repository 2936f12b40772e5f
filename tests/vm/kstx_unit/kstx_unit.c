// SPDX-License-Identifier: GPL-2.0
/*
 * kstx_unit: a Kestrix combat unit on a parallel port, for the tests.
 *
 * The module registers a parallel port of its own with the parport core
 * (parport_register_port and parport_announce_port), so that ppdev gives it
 * a /dev/parportN like any other port.  Behind its registers sits a unit's
 * 24C02-type serial memory at line level:
 *
 *	data register bit 0	data line, PC to unit (pin 2)
 *	data register bit 2	enable line: the unit's bus buffer (pin 4)
 *	data register bits 4-7	clock lines, switched together (pins 6-9)
 *	status register bit 4	data line as the PC reads it (pin 13)
 *
 * The data line is the wired-AND of the PC's data line and the memory's
 * output.  The memory follows start and stop conditions, the control byte
 * (device code 1010, block bits 000), the word address, data bytes with
 * their acknowledges, and sends data for random and sequential reads.  A
 * write transaction is stored when its stop arrives; the memory then stays
 * busy for its write cycle (write_cycle_ms) and acknowledges nothing.
 *
 * The test reaches the unit through debugfs, kstx_unit/ under its mount:
 *
 *	image		the 256 bytes of the memory (read and write, as an
 *			EEPROM programmer does); a write puts another memory
 *			on the bus
 *	power		writing anything powers the unit up: its firmware
 *			counts the powering and computes the response word
 *			from the session code
 *	plugged		0 or 1: whether the unit is on the connector
 *	refused		control bytes left without acknowledge since load (the
 *			memory was still busy, or was not addressed)
 *
 * Module parameters: base (the I/O address the port reports, default
 * 0x378, LPT1) and write_cycle_ms (default 5, writable at run time).
 */

#include <linux/debugfs.h>
#include <linux/fs.h>
#include <linux/ktime.h>
#include <linux/module.h>
#include <linux/parport.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>

#define UNIT_SIZE		256
#define PAGE_BYTES		8
#define DEVICE_CODE		0xa0

#define DATA_LINE		0x01
#define ENABLE_LINE		0x04
#define CLOCK_LINES		0xf0
#define STATUS_DATA_IN		0x10
#define STATUS_OTHER_BITS	0xef	/* the printer inputs float high */

/* Unit memory map: the words the firmware keeps. */
#define ADDR_POWERINGS		34
#define ADDR_SESSION_CODE	36
#define ADDR_RESPONSE_WORD	120

/* The response function the PC checks (the same in kstx and its units). */
#define RESPONSE_INPUT_MASK	0x3ac5
#define RESPONSE_TAPS		0xb400	/* bits 15, 13, 12 and 10 */
#define RESPONSE_STEPS		13
#define RESPONSE_OUTPUT_MASK	0x9e37

static unsigned long base = 0x378;
module_param(base, ulong, 0444);
MODULE_PARM_DESC(base, "I/O base address the port reports (default 0x378)");

static unsigned int write_cycle_ms = 5;
module_param(write_cycle_ms, uint, 0644);
MODULE_PARM_DESC(write_cycle_ms, "busy time after a stored write, ms (default 5)");

enum phase {
	PHASE_IDLE,
	PHASE_CONTROL,
	PHASE_ADDRESS,
	PHASE_WRITE_DATA,
	PHASE_READ_DATA,
	PHASE_IGNORE,
};

struct pending_write {
	u8 address;
	u8 value;
};

static struct kstx_unit {
	spinlock_t lock;
	struct parport *port;
	struct dentry *dir;

	u8 cells[UNIT_SIZE];
	bool plugged;
	u32 refused;

	u8 data;		/* data register as last written */
	u8 control;

	/* The memory's view of the bus. */
	bool scl;
	bool line;		/* bus level as last seen */
	bool out;		/* own output, true: released */
	enum phase phase;
	enum phase after_ack;
	int rises;		/* clock rises in the current 9-clock frame */
	u8 shift;
	bool ack;
	bool master_ack;
	u8 pointer;		/* the memory's address counter */
	u8 sending;
	struct pending_write pending[PAGE_BYTES];
	int pending_count;
	ktime_t busy_until;
} unit;

static u16 image_word(int address)
{
	return unit.cells[address] | (unit.cells[address + 1] << 8);
}

static void set_image_word(int address, u16 value)
{
	unit.cells[address] = value & 0xff;
	unit.cells[address + 1] = value >> 8;
}

static u16 response_function(u16 session_code)
{
	u16 reg = session_code ^ RESPONSE_INPUT_MASK;
	int step;

	for (step = 0; step < RESPONSE_STEPS; step++)
		reg = (reg << 1) | (hweight16(reg & RESPONSE_TAPS) & 1);
	return reg ^ RESPONSE_OUTPUT_MASK;
}

/* The firmware at power-up.  Called with the lock held. */
static void unit_power_up(void)
{
	s16 powerings = image_word(ADDR_POWERINGS);

	if (powerings >= 0 && powerings < 32767)
		set_image_word(ADDR_POWERINGS, powerings + 1);
	set_image_word(ADDR_RESPONSE_WORD,
		       response_function(image_word(ADDR_SESSION_CODE)));
}

/* Forgets any transaction in progress.  Called with the lock held. */
static void memory_reset(void)
{
	unit.phase = PHASE_IDLE;
	unit.rises = 0;
	unit.shift = 0;
	unit.out = true;
	unit.pending_count = 0;
	unit.busy_until = 0;
}

static bool memory_busy(void)
{
	return ktime_before(ktime_get(), unit.busy_until);
}

static void load_next_read_byte(void)
{
	unit.sending = unit.cells[unit.pointer];
	unit.pointer++;		/* reads run on through the whole memory */
	unit.rises = 0;
	unit.out = unit.sending & 0x80;
}

static void byte_received(u8 byte)
{
	int i;

	unit.ack = false;
	switch (unit.phase) {
	case PHASE_CONTROL:
		if ((byte & 0xf0) != DEVICE_CODE || (byte & 0x0e) ||
		    memory_busy()) {
			/* not addressed, or still storing: no acknowledge */
			unit.refused++;
			unit.phase = PHASE_IGNORE;
			return;
		}
		unit.ack = true;
		unit.after_ack = (byte & 1) ? PHASE_READ_DATA : PHASE_ADDRESS;
		return;
	case PHASE_ADDRESS:
		unit.pointer = byte;
		unit.ack = true;
		unit.after_ack = PHASE_WRITE_DATA;
		return;
	case PHASE_WRITE_DATA:
		for (i = 0; i < unit.pending_count; i++)
			if (unit.pending[i].address == unit.pointer)
				break;
		if (i == unit.pending_count)
			unit.pending_count++;
		unit.pending[i].address = unit.pointer;
		unit.pending[i].value = byte;
		/* The address counter wraps inside the write page. */
		unit.pointer = (unit.pointer & ~(PAGE_BYTES - 1)) |
			       ((unit.pointer + 1) & (PAGE_BYTES - 1));
		unit.ack = true;
		unit.after_ack = PHASE_WRITE_DATA;
		return;
	default:
		return;
	}
}

static void on_start(void)
{
	unit.pending_count = 0;	/* a write needs its stop */
	unit.phase = PHASE_CONTROL;
	unit.rises = 0;
	unit.shift = 0;
	unit.out = true;
}

static void on_stop(void)
{
	int i;

	if (unit.pending_count) {
		for (i = 0; i < unit.pending_count; i++)
			unit.cells[unit.pending[i].address] = unit.pending[i].value;
		unit.pending_count = 0;
		unit.busy_until = ktime_add_ms(ktime_get(), write_cycle_ms);
	}
	unit.phase = PHASE_IDLE;
	unit.rises = 0;
	unit.out = true;
}

static void on_rise(bool line)
{
	switch (unit.phase) {
	case PHASE_CONTROL:
	case PHASE_ADDRESS:
	case PHASE_WRITE_DATA:
		if (unit.rises < 8) {
			unit.shift = (unit.shift << 1) | line;
			if (++unit.rises == 8)
				byte_received(unit.shift);
		} else {
			unit.rises = 9;	/* the acknowledge clock */
		}
		return;
	case PHASE_READ_DATA:
		if (unit.rises < 8) {
			unit.rises++;
		} else {
			/* the PC pulls the line low to ask for another byte */
			unit.master_ack = !line;
			unit.rises = 9;
		}
		return;
	default:
		return;
	}
}

static void on_fall(void)
{
	switch (unit.phase) {
	case PHASE_CONTROL:
	case PHASE_ADDRESS:
	case PHASE_WRITE_DATA:
		if (unit.rises == 8) {
			/* acknowledge: hold the line low through the ninth clock */
			unit.out = !unit.ack;
		} else if (unit.rises == 9) {
			unit.out = true;
			unit.rises = 0;
			unit.shift = 0;
			unit.phase = unit.after_ack;
			if (unit.phase == PHASE_READ_DATA)
				load_next_read_byte();
		}
		return;
	case PHASE_READ_DATA:
		if (unit.rises >= 1 && unit.rises < 8) {
			unit.out = (unit.sending >> (7 - unit.rises)) & 1;
		} else if (unit.rises == 8) {
			unit.out = true;	/* let go for the PC's acknowledge */
		} else if (unit.rises == 9) {
			if (unit.master_ack) {
				load_next_read_byte();
			} else {
				/* no acknowledge: stop sending, wait for the stop */
				unit.phase = PHASE_IGNORE;
				unit.out = true;
			}
		}
		return;
	default:
		return;
	}
}

/* The lines as the memory sees them change.  Called with the lock held. */
static void memory_drive(bool scl, bool pc_sda)
{
	bool line = pc_sda && unit.out;

	if (unit.scl && scl) {
		/* data changing while the clock is high: start or stop */
		if (unit.line && !line)
			on_start();
		else if (!unit.line && line)
			on_stop();
	} else if (!unit.scl && scl) {
		unit.scl = true;
		on_rise(line);
	} else if (unit.scl && !scl) {
		unit.scl = false;
		on_fall();
	}
	unit.scl = scl;
	unit.line = pc_sda && unit.out;
}

/* Whether the unit takes part on the bus: on the connector, buffer enabled. */
static bool unit_on_bus(void)
{
	return unit.plugged && (unit.data & ENABLE_LINE);
}

/* --- Port operations ------------------------------------------------ */

static void kstx_write_data(struct parport *p, unsigned char d)
{
	unsigned long flags;
	bool was_on;

	spin_lock_irqsave(&unit.lock, flags);
	was_on = unit_on_bus();
	unit.data = d;
	if (unit_on_bus())
		memory_drive(d & CLOCK_LINES, d & DATA_LINE);
	else if (was_on)
		memory_reset();	/* buffer off: the memory sees an idle bus */
	spin_unlock_irqrestore(&unit.lock, flags);
}

static unsigned char kstx_read_data(struct parport *p)
{
	return unit.data;
}

static void kstx_write_control(struct parport *p, unsigned char c)
{
	unit.control = c;
}

static unsigned char kstx_read_control(struct parport *p)
{
	return unit.control;
}

static unsigned char kstx_frob_control(struct parport *p, unsigned char mask,
				       unsigned char val)
{
	unsigned char old = unit.control;

	unit.control = (old & ~mask) ^ val;
	return old;
}

static unsigned char kstx_read_status(struct parport *p)
{
	unsigned long flags;
	bool line = true;	/* with no unit the input floats high */

	spin_lock_irqsave(&unit.lock, flags);
	if (unit_on_bus())
		line = (unit.data & DATA_LINE) && unit.out;
	spin_unlock_irqrestore(&unit.lock, flags);
	return STATUS_OTHER_BITS | (line ? STATUS_DATA_IN : 0);
}

static void kstx_nothing(struct parport *p)
{
}

static void kstx_init_state(struct pardevice *dev, struct parport_state *s)
{
	s->u.pc.ctr = 0;
	s->u.pc.ecr = 0;
}

static void kstx_save_state(struct parport *p, struct parport_state *s)
{
	s->u.pc.ctr = unit.control;
}

static void kstx_restore_state(struct parport *p, struct parport_state *s)
{
	unit.control = s->u.pc.ctr;
}

static struct parport_operations kstx_unit_ops = {
	.write_data	= kstx_write_data,
	.read_data	= kstx_read_data,

	.write_control	= kstx_write_control,
	.read_control	= kstx_read_control,
	.frob_control	= kstx_frob_control,

	.read_status	= kstx_read_status,

	.enable_irq	= kstx_nothing,
	.disable_irq	= kstx_nothing,

	.data_forward	= kstx_nothing,
	.data_reverse	= kstx_nothing,

	.init_state	= kstx_init_state,
	.save_state	= kstx_save_state,
	.restore_state	= kstx_restore_state,

	.epp_write_data	= parport_ieee1284_epp_write_data,
	.epp_read_data	= parport_ieee1284_epp_read_data,
	.epp_write_addr	= parport_ieee1284_epp_write_addr,
	.epp_read_addr	= parport_ieee1284_epp_read_addr,

	.ecp_write_data	= parport_ieee1284_ecp_write_data,
	.ecp_read_data	= parport_ieee1284_ecp_read_data,
	.ecp_write_addr	= parport_ieee1284_ecp_write_addr,

	.compat_write_data	= parport_ieee1284_write_compat,
	.nibble_read_data	= parport_ieee1284_read_nibble,
	.byte_read_data		= parport_ieee1284_read_byte,

	.owner		= THIS_MODULE,
};

/* --- debugfs ------------------------------------------------------- */

static ssize_t image_read(struct file *file, char __user *buf, size_t count,
			  loff_t *ppos)
{
	u8 copy[UNIT_SIZE];
	unsigned long flags;

	spin_lock_irqsave(&unit.lock, flags);
	memcpy(copy, unit.cells, UNIT_SIZE);
	spin_unlock_irqrestore(&unit.lock, flags);
	return simple_read_from_buffer(buf, count, ppos, copy, UNIT_SIZE);
}

static ssize_t image_write(struct file *file, const char __user *buf,
			   size_t count, loff_t *ppos)
{
	u8 copy[UNIT_SIZE];
	unsigned long flags;
	loff_t pos = *ppos;
	ssize_t n;

	if (pos < 0 || pos >= UNIT_SIZE)
		return count ? -ENOSPC : 0;
	n = simple_write_to_buffer(copy, UNIT_SIZE, &pos, buf, count);
	if (n <= 0)
		return n;
	spin_lock_irqsave(&unit.lock, flags);
	memcpy(unit.cells + *ppos, copy + *ppos, n);
	memory_reset();		/* another memory on the bus */
	spin_unlock_irqrestore(&unit.lock, flags);
	*ppos = pos;
	return n;
}

static const struct file_operations image_fops = {
	.owner	= THIS_MODULE,
	.read	= image_read,
	.write	= image_write,
	.llseek	= default_llseek,
};

static ssize_t power_write(struct file *file, const char __user *buf,
			   size_t count, loff_t *ppos)
{
	unsigned long flags;

	spin_lock_irqsave(&unit.lock, flags);
	unit_power_up();
	spin_unlock_irqrestore(&unit.lock, flags);
	return count;
}

static const struct file_operations power_fops = {
	.owner	= THIS_MODULE,
	.write	= power_write,
	.llseek	= noop_llseek,
};

static int plugged_get(void *data, u64 *val)
{
	*val = unit.plugged;
	return 0;
}

static int plugged_set(void *data, u64 val)
{
	unsigned long flags;

	spin_lock_irqsave(&unit.lock, flags);
	if (unit.plugged != !!val)
		memory_reset();	/* the memory joins or leaves the bus */
	unit.plugged = !!val;
	spin_unlock_irqrestore(&unit.lock, flags);
	return 0;
}

DEFINE_DEBUGFS_ATTRIBUTE(plugged_fops, plugged_get, plugged_set, "%llu\n");

/* --- Module -------------------------------------------------------- */

static int __init kstx_unit_init(void)
{
	spin_lock_init(&unit.lock);
	memset(unit.cells, 0xff, UNIT_SIZE);	/* an erased memory */
	unit.plugged = true;
	unit.line = true;
	memory_reset();

	unit.port = parport_register_port(base, PARPORT_IRQ_NONE,
					  PARPORT_DMA_NONE, &kstx_unit_ops);
	if (!unit.port)
		return -ENOMEM;
	unit.port->modes = PARPORT_MODE_PCSPP;

	unit.dir = debugfs_create_dir("kstx_unit", NULL);
	debugfs_create_file("image", 0600, unit.dir, NULL, &image_fops);
	debugfs_create_file("power", 0200, unit.dir, NULL, &power_fops);
	debugfs_create_file_unsafe("plugged", 0600, unit.dir, NULL,
				   &plugged_fops);
	debugfs_create_u32("refused", 0400, unit.dir, &unit.refused);

	pr_info("%s: Kestrix unit test port at 0x%lx\n", unit.port->name, base);
	parport_announce_port(unit.port);
	return 0;
}

static void __exit kstx_unit_exit(void)
{
	debugfs_remove_recursive(unit.dir);
	parport_remove_port(unit.port);
	parport_put_port(unit.port);
}

module_init(kstx_unit_init);
module_exit(kstx_unit_exit);

MODULE_DESCRIPTION("Kestrix combat unit on a test parallel port");
MODULE_LICENSE("GPL");
