// kivctl dap through the Debug Adapter Protocol's own test client, as an
// editor drives it: on the simulated target inside the adapter and on kivsim
// over a pseudo-terminal, checked against kivctl's own commands.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const cp = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const KIVCTL = process.env.KIVCTL;
const KIVSIM = process.env.KIVSIM;
const SAMPLE = path.join(process.env.KIV_TEST_DAP, 'sample.lea');
const RAM_SAMPLE_DIM = path.join(process.env.KIV_DATA, 'RamSample.dim');
const TIMEOUT = 30000;  // generous: the machine may be busy

// Lines of sample.lea and the instructions they hold.
const LINE_ENTRY = 2;          // 3C00
const LINE_A3 = 5;             // 3C0C, reached after 3 steps
const LINE_COMMENT = 8;        // no instruction: a breakpoint moves to line 9
const LINE_LOOP_ADD = 9;       // 3C18
const LINE_LOOP_STORE = 10;    // 3C1C, passed eight times

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'kiv-dap-test-'));
}

function kivctl(args) {
  const r = cp.spawnSync(KIVCTL, args, { encoding: 'utf8', timeout: TIMEOUT });
  return { status: r.status, out: (r.stdout || '').split('\n').filter(l => l.length > 0), err: r.stderr || '' };
}

// kivsim, unpaced, on its pseudo-terminal.
async function startKivsim() {
  const proc = cp.spawn(KIVSIM, ['--baud', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const pty = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', line => resolve(line.trim()));
    proc.once('error', reject);
    proc.once('exit', code => reject(new Error(`kivsim ended (${code}) before it named its terminal`)));
  });
  const exited = new Promise(resolve => proc.once('exit', resolve));
  return {
    pty,
    async kill(signal = 'SIGTERM') {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill(signal);
      await exited;
    },
  };
}

// disconnect, and the adapter ends by itself with status 0.
async function disconnect(dc) {
  const proc = dc._adapterProcess;
  const exited = new Promise(resolve => proc.once('exit', code => resolve(code)));
  await dc.disconnectRequest({});
  assert.equal(await exited, 0);
}

// The end of every test: a client that still runs is sent away.
async function finish(dc) {
  const proc = dc._adapterProcess;
  if (proc && proc.exitCode === null && proc.signalCode === null) await dc.stop();
  else dc.stopAdapter();
}

async function startAdapter() {
  const dc = new DebugClient(KIVCTL, 'dap', 'kiv-lea');
  dc.defaultTimeout = TIMEOUT;
  await dc.start();
  return dc;
}

// launch, configuration, and the stop on entry.
async function launchStopped(dc, args) {
  const [, , stopped] = await Promise.all([
    dc.configurationSequence(), dc.launch({ stopOnEntry: true, ...args }), dc.waitForEvent('stopped')]);
  assert.equal(stopped.body.reason, 'entry');
  return stopped;
}

// A stepping request and the stopped event it ends with.
async function step(dc, request, args = { threadId: 1 }) {
  const [, stopped] = await Promise.all([dc[request](args), dc.waitForEvent('stopped')]);
  return stopped;
}

async function frame(dc) {
  return (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames[0];
}

// Every register of both register scopes, by name.
async function registers(dc) {
  const scopes = (await dc.scopesRequest({ frameId: 1 })).body.scopes;
  const out = {};
  for (const name of ['LEA Registers', 'Command Registers']) {
    const scope = scopes.find(s => s.name === name);
    assert.ok(scope, `scope ${name}`);
    for (const v of (await dc.variablesRequest({ variablesReference: scope.variablesReference })).body.variables)
      out[v.name] = v;
  }
  return out;
}

const values = regs => Object.fromEntries(Object.entries(regs).map(([k, v]) => [k, v.value]));

async function setLineBreakpoints(dc, lines) {
  return (await dc.setBreakpointsRequest({ source: { path: SAMPLE }, breakpoints: lines.map(line => ({ line })) }))
      .body.breakpoints;
}

// The independent count: single steps of kivctl debug on kivsim; the step
// whose PC (before it) is 0F07 comes after this many steps.
let stepsTo3C1C;
test.before(async () => {
  const sim = await startKivsim();
  try {
    const r = kivctl(['--port', sim.pty, 'debug', '3C00', '--single']);
    assert.equal(r.status, 0, r.err);
    stepsTo3C1C = r.out.findIndex(l => l.includes(' PC=0F07 '));
    assert.ok(stepsTo3C1C > 0);
  } finally {
    await sim.kill();
  }
});

for (const where of ['simulated', 'kivsim']) {
  test(`on the ${where} target: stops on entry, then at a source line's breakpoint after the counted steps`, async () => {
    const sim = where === 'kivsim' ? await startKivsim() : null;
    const dc = await startAdapter();
    const dir = tempDir();
    try {
      await launchStopped(dc, { ...(sim ? { port: sim.pty } : { simulated: true }), program: SAMPLE,
                                spool: path.join(dir, 'run.spl') });
      const entry = await frame(dc);
      assert.equal(entry.line, LINE_ENTRY);
      assert.equal(entry.instructionPointerReference, '0x3C00');

      // A line without an instruction moves to the next one that has one.
      const moved = await setLineBreakpoints(dc, [LINE_COMMENT]);
      assert.equal(moved[0].verified, true);
      assert.equal(moved[0].line, LINE_LOOP_ADD);

      const [bp] = await setLineBreakpoints(dc, [LINE_LOOP_STORE]);
      assert.equal(bp.line, LINE_LOOP_STORE);
      const stopped = await step(dc, 'continueRequest');
      assert.equal(stopped.body.reason, 'breakpoint');
      assert.deepEqual(stopped.body.hitBreakpointIds, [bp.id]);
      assert.equal(stopped.body.description, `Breakpoint at 3C1Ch after ${stepsTo3C1C} steps`);
      assert.equal((await frame(dc)).line, LINE_LOOP_STORE);
    } finally {
      await finish(dc);
      if (sim) await sim.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('on kivsim: variables, readMemory and disassemble equal what kivctl reads afterwards', async () => {
  const sim = await startKivsim();
  const dc = await startAdapter();
  const dir = tempDir();
  try {
    await launchStopped(dc, { port: sim.pty, program: SAMPLE, spool: path.join(dir, 'run.spl') });
    await setLineBreakpoints(dc, [LINE_LOOP_STORE]);
    await step(dc, 'continueRequest');
    const regs = await registers(dc);
    assert.ok(regs.PC.presentationHint.attributes.includes('changed'), 'the step moved the PC');
    assert.equal(regs.PC.value, '0x0F07');
    const memory = (await dc.customRequest('readMemory', { memoryReference: '0x2C00', count: 36 })).body;
    const code = (await dc.customRequest('disassemble', { memoryReference: '0x3C00', instructionCount: 11 }))
        .body.instructions;
    await disconnect(dc);

    // The adapter has let go of the port: kivctl reads what it showed.
    for (const [name, v] of Object.entries(regs)) {
      const bytes = (v.value.length - 2) / 2;
      const r = kivctl(['--port', sim.pty, 'read', v.memoryReference.slice(2), bytes.toString(16)]);
      assert.equal(r.status, 0, r.err);
      const read = r.out[0].split(': ')[1].split(' ').reverse().join('');
      assert.equal('0x' + read, v.value, `register ${name} at ${v.memoryReference}`);
    }

    const r = kivctl(['--port', sim.pty, 'read', '2C00', '24']);
    assert.equal(r.status, 0, r.err);
    const read = Buffer.from(r.out.map(l => l.split(': ')[1].replace(/ /g, '')).join(''), 'hex');
    assert.deepEqual(Buffer.from(memory.data, 'base64'), read);

    const ram = path.join(dir, 'ram.LHC');
    assert.equal(kivctl(['--port', sim.pty, 'upload-ram', '-o', ram]).status, 0);
    const rows = kivctl(['disasm', '--plain', ram]).out.slice(0, code.length);
    const shown = code.map(i => `${i.address.slice(2)} ${i.instructionBytes} ${i.instruction}`);
    const listed = rows.map(row => {
      const m = /^([0-9A-F]{4})\s+:[0-9A-F]{3}\s+([0-9A-F]{8})\s+(.*)$/.exec(row);
      assert.ok(m, row);
      return `${m[1]} ${m[2]} ${m[3]}`;
    });
    assert.deepEqual(shown, listed);
  } finally {
    await finish(dc);
    await sim.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('stepBack three times, then next three times, gives back the same registers', async () => {
  const dc = await startAdapter();
  try {
    await launchStopped(dc, { simulated: true, program: SAMPLE });
    await setLineBreakpoints(dc, [LINE_LOOP_STORE]);
    await step(dc, 'continueRequest');
    await setLineBreakpoints(dc, []);
    for (let k = 0; k < 3; ++k) await step(dc, 'nextRequest');
    const live = await registers(dc);

    for (let k = 0; k < 3; ++k) assert.equal((await step(dc, 'stepBackRequest')).body.reason, 'step');
    assert.match((await frame(dc)).name, /\(Rewind Position: \d+\)$/);
    const rewound = await registers(dc);
    assert.ok(rewound.PC.presentationHint.attributes.includes('readOnly'));
    assert.equal(rewound.PC.memoryReference, undefined, 'a record has no place in target memory');
    await assert.rejects(dc.setVariableRequest({ variablesReference: 1, name: 'A3', value: '5' }), /spool record/);

    for (let k = 0; k < 3; ++k) await step(dc, 'nextRequest');
    assert.doesNotMatch((await frame(dc)).name, /Rewind Position/);
    assert.deepEqual(values(await registers(dc)), values(live));
  } finally {
    await finish(dc);
  }
});

test('reverseContinue stops at a breakpoint passed earlier, then at the first record', async () => {
  const dc = await startAdapter();
  try {
    await launchStopped(dc, { simulated: true, program: SAMPLE });
    for (let k = 0; k < 6; ++k) await step(dc, 'nextRequest');
    const [bp] = (await dc.customRequest('setInstructionBreakpoints', { breakpoints: [{ instructionReference: '0x3C0C' }] }))
        .body.breakpoints;
    assert.equal(bp.verified, true);

    const back = await step(dc, 'reverseContinueRequest');
    assert.equal(back.body.reason, 'breakpoint');
    const at = await frame(dc);
    assert.equal(at.line, LINE_A3);
    assert.match(at.name, /Rewind Position: 4\)$/);

    await dc.customRequest('setInstructionBreakpoints', { breakpoints: [] });
    assert.equal((await step(dc, 'reverseContinueRequest')).body.reason, 'entry');
    assert.equal((await frame(dc)).line, LINE_ENTRY);
    await assert.rejects(dc.stepBackRequest({ threadId: 1 }), /first record/);
  } finally {
    await finish(dc);
  }
});

test('terminate leaves a spool file that kivctl spool --replay restores', async () => {
  const dc = await startAdapter();
  const dir = tempDir();
  const spool = path.join(dir, 'run.spl');
  try {
    await launchStopped(dc, { simulated: true, program: SAMPLE, spool });
    for (let k = 0; k < 5; ++k) await step(dc, 'nextRequest');
    await Promise.all([dc.terminateRequest({}), dc.waitForEvent('terminated')]);
    await disconnect(dc);
    const r = kivctl(['spool', '--replay', spool]);
    assert.equal(r.status, 0, r.err);
    assert.equal(r.out[r.out.length - 2], 'records=7 end=closing record');  // start, 5 steps, closing
    assert.match(r.out[r.out.length - 1], /restored=yes$/);
  } finally {
    await finish(dc);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a killed kivsim gives an error response that says the line was lost, not a hang or an exit', async () => {
  const sim = await startKivsim();
  const dc = await startAdapter();
  try {
    await launchStopped(dc, { port: sim.pty, program: SAMPLE });
    await sim.kill('SIGKILL');
    await assert.rejects(dc.nextRequest({ threadId: 1 }), /connection lost \(device removed or closed\)/);
    await assert.rejects(dc.customRequest('readMemory', { memoryReference: '0x2C00', count: 4 }));
    // Still there, and answering.
    assert.equal((await dc.threadsRequest()).body.threads[0].name, 'LEA command');
    assert.equal(dc._adapterProcess.exitCode, null);
  } finally {
    await finish(dc);
    await sim.kill();
  }
});

test('data image areas are variables; evaluate reads registers and memory; the end terminates', async () => {
  const dc = await startAdapter();
  try {
    await launchStopped(dc, { simulated: true, program: SAMPLE, dataImage: RAM_SAMPLE_DIM,
                              dataFormats: { 'Sum (low and high half)': 'complex-int16' } });
    const ended = await step(dc, 'continueRequest');
    assert.equal(ended.body.reason, 'step');
    assert.equal(ended.body.description, 'Cmd_End');

    const scopes = (await dc.scopesRequest({ frameId: 1 })).body.scopes;
    const ramp = scopes.find(s => s.name === 'Ramp (1..8)');
    assert.ok(ramp, JSON.stringify(scopes));
    const elements = (await dc.variablesRequest({ variablesReference: ramp.variablesReference })).body.variables;
    assert.deepEqual(elements.map(e => e.value), [1, 2, 3, 4, 5, 6, 7, 8].map(
        n => `0x${n.toString(16).padStart(8, '0')} (${n})`));
    assert.equal(elements[0].memoryReference, '0x2C00');
    // An area read in the format the launch chose for it: the sum as a complex pair.
    const sum = scopes.find(s => s.name === 'Sum (low and high half)');
    assert.deepEqual((await dc.variablesRequest({ variablesReference: sum.variablesReference })).body.variables
        .map(e => e.value), ['0x0024 0000 (re 36, im 0)']);

    assert.equal((await dc.evaluateRequest({ expression: '[2C00,8]' })).body.result, '01 00 00 00 02 00 00 00');
    assert.equal((await dc.evaluateRequest({ expression: '[2C20]' })).body.result, '0x0024');
    assert.match((await dc.evaluateRequest({ expression: 'pc' })).body.result, /^0x[0-9A-F]{4}$/);
    await assert.rejects(dc.evaluateRequest({ expression: 'nonsense' }), /neither a register/);

    // The command has ended: continuing ends the session.
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('terminated')]);
  } finally {
    await finish(dc);
  }
});

test('bad requests get error responses and the adapter goes on', async () => {
  const dc = await startAdapter();
  const dir = tempDir();
  try {
    await dc.initializeRequest();
    await assert.rejects(dc.customRequest('frobnicate', {}), /unknown request 'frobnicate'/);
    await assert.rejects(dc.nextRequest({ threadId: 1 }), /launch first/);
    await assert.rejects(dc.launchRequest({}), /either "port"/);
    const bad = path.join(dir, 'bad.lea');
    fs.writeFileSync(bad, 'BRK\nMOVE.W #0x12,IX0\n');
    await assert.rejects(dc.launchRequest({ simulated: true, program: bad }), new RegExp(`bad\\.lea:2:\\d+: `));
    await assert.rejects(dc.launchRequest({ simulated: true, command: 'LEA_COPY' }), /outside LEA code RAM/);
    await assert.rejects(dc.launchRequest({ simulated: true, program: SAMPLE, dataImage: RAM_SAMPLE_DIM,
                                            dataFormats: { 'Ramp (1..8)': 'q15' } }), /'q15' does not fit area 'Ramp/);
    // After all that, a launch that reads works.
    await Promise.all([dc.waitForEvent('initialized'), dc.launchRequest({ simulated: true, program: SAMPLE })]);

    // A register is set as the register view sets it; memory is written through the link.
    assert.equal((await dc.setVariableRequest({ variablesReference: 1, name: 'A3', value: '1234' })).body.value, '0x1234');
    assert.equal((await registers(dc)).A3.value, '0x1234');
    await assert.rejects(dc.setVariableRequest({ variablesReference: 1, name: 'NoSuch', value: '1' }), /cannot be set/);
    const bytes = Buffer.from([0x12, 0x34, 0x56]);
    await dc.customRequest('writeMemory', { memoryReference: '0x2D00', data: bytes.toString('base64') });
    const back = (await dc.customRequest('readMemory', { memoryReference: '0x2CFF', offset: 1, count: 3 })).body;
    assert.equal(back.address, '0x2D00');
    assert.deepEqual(Buffer.from(back.data, 'base64'), bytes);
  } finally {
    await finish(dc);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
