// Starts kivctl dap as the debug adapter of the "kiv-lea" type; the
// setting kiv.kivctlPath names the program.
const vscode = require('vscode');

function activate(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('kiv-lea', {
      createDebugAdapterDescriptor() {
        const kivctl = vscode.workspace.getConfiguration('kiv').get('kivctlPath') || 'kivctl';
        return new vscode.DebugAdapterExecutable(kivctl, ['dap']);
      },
    }));
}

function deactivate() {}

module.exports = { activate, deactivate };
